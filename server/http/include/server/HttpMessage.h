// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo::http {

struct HttpRequest {
  std::string method;  // "HEAD" reaches the handler too; the front drops the body it returns
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;                                        // after "?", still percent-encoded
  std::map<std::string, std::string, std::less<>> headers;  // names in lower case
  std::string body;
  std::string peer;       // the client's full address text, after trusted-proxy resolution
  std::string peerGroup;  // what per-client limits count by: an IPv4 address or an IPv6 /64
  bool tls = false;

  // The field's value, or empty when absent. Repeated fields arrive joined with ", ".
  std::string_view Header(std::string_view lowerName) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

}  // namespace ravo::http
