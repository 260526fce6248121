// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Net.h"

namespace ravo {

// The token's side of TLS. The returned layer resolves and connects through `plain`; its StartTls
// runs TLS 1.2 or later over a connected stream, names the host to the server (SNI) when it is a
// name, and accepts only a certificate chain that ends at a trusted CA and whose leaf names the
// host (its DNS names, or its IP addresses for a dotted address). Trusted are the system's CAs,
// or, when `caPem` is given, only the certificates in it. Null, with a one-line reason in
// `error`, when caPem holds no certificate.
std::unique_ptr<SocketLayer> MakeTlsSockets(std::unique_ptr<SocketLayer> plain,
                                            const std::optional<std::string>& caPem,
                                            std::string& error);

// The issuing server's side: its certificate (with any chain certificates after it) and its
// private key, both PEM. Safe to share between threads that accept at once.
class TlsServerContext {
 public:
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext&) = delete;
  TlsServerContext& operator=(const TlsServerContext&) = delete;

  // Null, with a one-line reason in `error`, when a file cannot be read or holds no certificate
  // or key, when the key does not belong to the certificate, or when the key file grants any
  // access to its group or to others (a key others could read is no longer a secret).
  static std::unique_ptr<TlsServerContext> Load(FileSystem& files, const std::string& certFile,
                                                const std::string& keyFile, std::string& error);

  // Runs the server's handshake over a connected client; the stream then carries the plain
  // bytes inside TLS and sends the closing alert when it is destroyed. Null when the handshake
  // fails (the client went away, spoke no TLS, or refused the certificate).
  std::unique_ptr<Stream> Accept(std::unique_ptr<Stream> plain) const;

 private:
  struct Impl;
  explicit TlsServerContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Accept on an accepted TCP socket, which the result owns (it is closed on failure too); every
// wait of the handshake and of the stream is bounded by timeoutMillis.
std::unique_ptr<Stream> AcceptTls(const TlsServerContext& context, int fd, int timeoutMillis);

}  // namespace ravo
