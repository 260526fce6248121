// SPDX-License-Identifier: Apache-2.0
#include "Request.h"

#include <algorithm>
#include <boost/beast/http/error.hpp>
#include <string>

#include "server/ForwardedFor.h"

namespace ravo::http::detail {
namespace {

namespace beast = boost::beast;
namespace beasthttp = boost::beast::http;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps bytes above 127 in the range tolower accepts.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Beast of this vintage speaks boost::string_view.
std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

bool IsParseError(const boost::system::error_code& ec) {
  // Any error of Beast's HTTP category counts as a malformed request. Errors from the socket or
  // TLS layers do not.
  return ec.category() == beasthttp::make_error_code(beasthttp::error::bad_method).category();
}

// Whether a request line the parser refused for its version ends in a well-formed one
// ("HTTP/2.0"): that is a version this server does not speak (505), not a malformed request.
bool NamesAVersion(std::string_view text) {
  // Takes the text up to the first CRLF, or all of it when none is buffered yet.
  const std::string_view line = text.substr(0, text.find("\r\n"));
  if (line.size() < 9)
    return false;
  const std::string_view version = line.substr(line.size() - 8);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Needs a space and then exactly "HTTP/d.d" at the end: "GET / HTTP/2.0" qualifies; "GET /
  // HTTP/2" and "GET / HTTP/12.0" do not.
  return line[line.size() - 9] == ' ' && version.substr(0, 5) == "HTTP/" && digit(version[5]) &&
         version[6] == '.' && digit(version[7]);
}

}  // namespace

std::vector<std::string_view> ForwardedValues(const BeastRequest& message) {
  std::vector<std::string_view> values;
  for (const auto& field : message) {
    // Matches the name case-insensitively. The views point into the message and are valid only
    // while it is unchanged.
    if (beast::iequals(field.name_string(), "x-forwarded-for"))
      values.push_back(View(field.value()));
  }
  return values;
}

HttpRequest ToHandlerRequest(BeastRequest& message, const ClientAddress& client, bool tls) {
  HttpRequest request;
  request.method = std::string(View(message.method_string()));
  request.target = std::string(View(message.target()));
  // Splits at the first '?': "/a?b=1&c" gives path "/a" and query "b=1&c". With no '?', substr(0,
  // npos) keeps the whole target as the path.
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos)
    request.query = request.target.substr(question + 1);
  for (const auto& field : message) {
    // Names are lowered before insertion, so "Accept" and "accept" merge: fields with values "a"
    // and "b" become "a, b" in arrival order.
    auto [it, inserted] =
        request.headers.try_emplace(LowerCase(View(field.name_string())), View(field.value()));
    if (!inserted) {
      it->second += ", ";
      it->second += View(field.value());
    }
  }
  request.peer = client.Text();
  request.peerGroup = client.Group();
  request.tls = tls;
  // Moves the body out, so the message must not be read for its body after this.
  request.body = std::move(message.body());
  return request;
}

// The checks run in order. A buffer overflow means the buffer's size cap, not the parser's limits,
// so headerDone decides whether the body (413) or the head (431) overran it. A peer that closed
// early, with or without a partial request, gets no answer.
int RefusalStatus(const boost::system::error_code& ec, bool headerDone, std::string_view received) {
  if (ec == beasthttp::error::header_limit)
    return 431;
  if (ec == beasthttp::error::body_limit)
    return 413;
  if (ec == beasthttp::error::buffer_overflow)
    return headerDone ? 413 : 431;
  if (ec == beasthttp::error::end_of_stream || ec == beasthttp::error::partial_message)
    return 0;
  if (ec == beasthttp::error::bad_version && NamesAVersion(received))
    return 505;
  // Errors of other categories, such as socket errors, close without a reply.
  return IsParseError(ec) ? 400 : 0;
}

}  // namespace ravo::http::detail
