// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "server/ClientAddress.h"
#include "server/HttpMessage.h"
#include "server/ServerLimits.h"
#include "server/TlsConfig.h"

namespace ravo::http {

// The issuer's HTTP/1.1 server: a few I/O threads for every connection, handlers on a pool of
// their own, limits on connections per address, and one deadline per request.
class HttpFront {
 public:
  // `trustedProxies`: peers whose PROXY headers and X-Forwarded-For fields are believed, and
  // whose own address is not held to the per-client limits. `clock` dates the replies.
  HttpFront(ServerLimits limits, std::vector<Cidr> trustedProxies, Clock& clock);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds and listens at once, so that a taken port fails before anything else is touched.
  // `tls` (kept by the caller while the front lives) makes it an https port. Returns the bound
  // port (the system's pick for 0), or -1 with *error. Call before Run.
  int Listen(const std::string& address, int port, HttpHandler handler, const TlsConfig* tls,
             std::string* error);

  // Serves until Stop(); blocks. False when there was nothing to serve or it already ran; true
  // at once when Stop() came first.
  bool Run();
  // From any thread, also before Run: stops accepting, closes every connection; Run returns
  // once a handler running at that moment has finished.
  void Stop();

  // Connections turned away by the limits (or for a PROXY header from an untrusted peer).
  std::size_t RefusedConnections() const;
  // Told about each refusal, on an I/O thread; set before Run.
  void OnRefused(std::function<void(std::string_view client, std::string_view why)> callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ravo::http
