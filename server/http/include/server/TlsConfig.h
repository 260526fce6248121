// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace ravo::http {

// A server certificate chain and its key, loaded once and shared by every TLS connection of a
// listener. TLS 1.2 at least; no renegotiation, no compression.
class TlsConfig {
 public:
  // The PEM certificate chain (leaf first) and PEM private key. Nothing, and a message naming
  // the path and the reason in *error, when a file cannot be read, the key file is open to the
  // group or others, or the key does not belong to the certificate.
  static std::unique_ptr<TlsConfig> Load(const std::string& certPath, const std::string& keyPath,
                                         std::string* error);
  ~TlsConfig();
  TlsConfig(const TlsConfig&) = delete;
  TlsConfig& operator=(const TlsConfig&) = delete;

  // For the front's streams; asio's OpenSSL binding stays out of the header.
  boost::asio::ssl::context& Context() const { return *context_; }

 private:
  explicit TlsConfig(std::unique_ptr<boost::asio::ssl::context> context);
  std::unique_ptr<boost::asio::ssl::context> context_;
};

}  // namespace ravo::http
