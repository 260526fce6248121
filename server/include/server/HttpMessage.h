// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo::server {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;                                        // after "?", still percent-encoded
  std::map<std::string, std::string, std::less<>> headers;  // names in lower case
  std::string body;
  std::string peer;       // the client's address, for the log
  std::string peerGroup;  // what the per-client limits count by (an IPv6 client's /64)

  std::string_view Header(std::string_view lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string_view() : std::string_view(it->second);
  }
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The whole response as sent: HTTP/1.1, the length, "Connection: close" (one request per
// connection, as the token expects).
std::string SerializeResponse(const HttpResponse& response);
std::string_view ReasonPhrase(int status);

// Reads one request from the bytes of a connection as they arrive, within fixed bounds, so a
// client cannot make the server hold more than maxHeader + maxBody bytes for it.
class RequestReader {
 public:
  enum class State { kNeedMore, kComplete, kFailed };

  RequestReader(std::size_t maxHeaderBytes, std::size_t maxBodyBytes)
      : maxHeader_(maxHeaderBytes), maxBody_(maxBodyBytes) {}

  State Feed(std::string_view bytes);
  // After kFailed: the status to answer with (400, 413, 431, 501 or 505).
  int FailureStatus() const { return failure_; }
  HttpRequest& Request() { return request_; }

 private:
  State Fail(int status);
  bool ParseHead(std::string_view head);

  const std::size_t maxHeader_;
  const std::size_t maxBody_;
  std::string buffer_;
  bool headDone_ = false;
  std::size_t bodyLength_ = 0;
  int failure_ = 0;
  State state_ = State::kNeedMore;
  HttpRequest request_;
};

}  // namespace ravo::server
