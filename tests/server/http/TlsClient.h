// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include "RawClient.h"

namespace ravo::http::testing {

// TLS over a RawClient's connection, verifying the server against a test CA for 127.0.0.1.
class TlsClient : public ClientConnection {
 public:
  // Handshakes over `transport` (which may already have sent a PROXY header). Nothing when the
  // handshake fails or takes longer than `timeout`.
  static std::unique_ptr<TlsClient> Handshake(std::unique_ptr<RawClient> transport,
                                              const std::string& caPem,
                                              milliseconds timeout = milliseconds(5000));
  ~TlsClient() override;
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  bool Send(std::string_view bytes) override;
  long ReadSome(char* into, std::size_t size, milliseconds timeout) override;

 private:
  struct Impl;
  explicit TlsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The bytes a TLS client opens with (a whole ClientHello record), for sending them slowly.
std::string ClientHelloBytes();

}  // namespace ravo::http::testing
