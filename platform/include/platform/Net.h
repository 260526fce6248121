// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ravo {

// The error code a refused TLS handshake or certificate reports (the system's EPROTO).
inline constexpr int kTlsFailedError = 71;

// One connected byte stream (a TCP connection, or an in-memory one in tests).
class Stream {
 public:
  virtual ~Stream() = default;
  // False when not every byte could be sent.
  virtual bool Send(const void* data, std::size_t size) = 0;
  // Bytes received (> 0), 0 when the peer closed, -1 on an error or when it stayed silent too long.
  virtual long Receive(void* buffer, std::size_t size) = 0;
};

// The socket layer as the HTTP client uses it.
class SocketLayer {
 public:
  virtual ~SocketLayer() = default;
  // Kept for the shape of the request sequence; nothing to start on Linux.
  virtual bool Startup() { return true; }
  virtual void Cleanup() {}
  // IPv4 address in host byte order, or nothing when the name cannot be resolved.
  virtual std::optional<std::uint32_t> Resolve(const std::string& host) = 0;
  // A connected stream, or null with the error code in *lastError.
  virtual std::unique_ptr<Stream> Connect(std::uint32_t address, std::uint16_t port,
                                          int* lastError) = 0;
  // The connected stream inside TLS, the server's certificate verified for `host` (a name or a
  // dotted address); null with the error code in *lastError when the handshake or the
  // verification fails. Nothing of the caller's reaches the peer before this succeeds. A layer
  // without TLS refuses every stream.
  virtual std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream> /*plain*/,
                                           const std::string& /*host*/, int* lastError) {
    *lastError = kTlsFailedError;
    return nullptr;
  }
};

// The handset's data connection; always available on Linux.
class DataConnection {
 public:
  virtual ~DataConnection() = default;
  virtual bool Establish(int timeoutMillis) = 0;
  virtual void Release() = 0;
};

}  // namespace ravo
