// SPDX-License-Identifier: Apache-2.0
#include "Reply.h"

#include <boost/beast/http/status.hpp>

namespace ravo::http::detail {
namespace beasthttp = boost::beast::http;

namespace {

// A handler's header must not smuggle a line break into the head.
bool SafeField(const std::string& name, const std::string& value) {
  // Rejects an empty name or one holding a colon, CR, LF, space or tab, and any value holding CR
  // or LF. A rejected header is dropped silently.
  if (name.empty() || name.find_first_of(":\r\n \t") != std::string::npos)
    return false;
  return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

BeastResponse BuildReply(const HttpResponse& response, unsigned version, bool keepAlive,
                         bool headOnly, const std::string& date) {
  BeastResponse reply;
  reply.version(version);
  reply.result(static_cast<unsigned>(response.status));
  // These three are set before the handler's headers are inserted. insert adds a field, so a
  // handler's header of the same name is added alongside rather than replacing them.
  reply.set(beasthttp::field::date, date);
  reply.set(beasthttp::field::content_type, response.contentType);
  reply.set(beasthttp::field::cache_control, "no-store");
  for (const auto& [name, value] : response.headers) {
    if (SafeField(name, value))
      reply.insert(name, value);
  }
  // For HEAD the body stays empty, but Content-Length is still taken from the handler's body, so
  // it gives the length a GET would have carried.
  if (!headOnly)
    reply.body() = response.body;
  reply.content_length(response.body.size());
  reply.keep_alive(keepAlive);
  // Always states the close, even for HTTP/1.0, where no header would mean the same.
  if (!keepAlive)
    reply.set(beasthttp::field::connection, "close");
  return reply;
}

BeastResponse BuildClosingReply(int status, unsigned version, const std::string& date) {
  HttpResponse response;
  response.status = status;
  // The body is the status's reason phrase plus a newline, for example "Service Unavailable\n" for
  // 503.
  response.body = std::string(beasthttp::obsolete_reason(static_cast<beasthttp::status>(status)));
  response.body += "\n";
  if (status == 503)
    response.headers.emplace_back("Retry-After", "1");
  // keepAlive is false, so every such reply carries Connection: close.
  return BuildReply(response, version, false, false, date);
}

std::string ContinueReply(const std::string& date) {
  return "HTTP/1.1 100 Continue\r\nDate: " + date + "\r\n\r\n";
}

}  // namespace ravo::http::detail
