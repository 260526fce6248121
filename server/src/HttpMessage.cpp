// SPDX-License-Identifier: Apache-2.0
#include "server/HttpMessage.h"

#include <algorithm>

namespace ravo::server {
namespace {

// Folds ASCII only, so header names compare the same whatever the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// Strips spaces and tabs at both ends, plus a trailing CR.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Requires at least one printable, non-space ASCII byte and refuses colon, parentheses, comma and
// double quote. Used for methods and header names.
bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c > 0x20 && c < 0x7F && c != ':' && c != '(' && c != ')' && c != ',' && c != '"';
  });
}

}  // namespace

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// Content-Length is taken from the body's size. Every reply says Connection: close, matching the
// single request the reader accepts per connection. Extra headers follow in their given order.
std::string SerializeResponse(const HttpResponse& response) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + ' ' +
                    std::string(ReasonPhrase(response.status)) + "\r\n";
  out += "Content-Type: " + response.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [name, value] : response.headers)
    out += name + ": " + value + "\r\n";
  out += "\r\n";
  out += response.body;
  return out;
}

// Clearing the buffer frees what was read. Returning the state lets callers write "return
// Fail(...)".
RequestReader::State RequestReader::Fail(int status) {
  failure_ = status;
  state_ = State::kFailed;
  buffer_.clear();
  return state_;
}

RequestReader::State RequestReader::Feed(std::string_view bytes) {
  // After completion or failure, further bytes are ignored, so the outcome cannot change.
  if (state_ != State::kNeedMore)
    return state_;
  if (!headDone_) {
    // Look for the end of the head only in what could hold it.
    const std::size_t from = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
    buffer_.append(bytes);
    // Starting three bytes back finds a terminator split across reads, for example a buffer ending
    // "\r\n\r" followed by a chunk that starts with "\n".
    const std::size_t end = buffer_.find("\r\n\r\n", from);
    if (end == std::string::npos) {
      // While no terminator is found, the buffer's size bounds the head. Once one is found, the
      // head including its terminator must fit within maxHeader_.
      if (buffer_.size() > maxHeader_)
        return Fail(431);
      return state_;
    }
    if (end + 4 > maxHeader_)
      return Fail(431);
    // The view ends just after the last header line's CRLF, so each line ParseHead sees ends in
    // CRLF. ParseHead has already called Fail when it returns false.
    if (!ParseHead(std::string_view(buffer_).substr(0, end + 2)))
      return state_;
    headDone_ = true;
    // Whatever follows the blank line is the start of the body.
    buffer_.erase(0, end + 4);
  } else {
    if (buffer_.size() < bodyLength_)
      buffer_.append(bytes.substr(0, bodyLength_ - buffer_.size()));
  }
  // With a body length of zero, the request completes in the same call that finishes the head.
  if (buffer_.size() >= bodyLength_) {
    // Anything past the body would be a second request: one per connection, so it is dropped.
    request_.body = buffer_.substr(0, bodyLength_);
    buffer_.clear();
    state_ = State::kComplete;
  }
  return state_;
}

bool RequestReader::ParseHead(std::string_view head) {
  const std::size_t eol = head.find("\r\n");
  const std::string_view line = head.substr(0, eol);
  const std::size_t sp1 = line.find(' ');
  // The first and last spaces bound the target, so "GET /a b HTTP/1.1" gives the target "/a b",
  // which is refused below for its inner space. A line with only one space gives sp2 == sp1.
  const std::size_t sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) {
    Fail(400);
    return false;
  }
  request_.method = std::string(line.substr(0, sp1));
  request_.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = line.substr(sp2 + 1);
  if (!IsToken(request_.method) || request_.target.empty() || request_.target[0] != '/' ||
      request_.target.find(' ') != std::string::npos) {
    Fail(400);
    return false;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    // "HTTP/2.0" gets 505, and anything that does not start with "HTTP/" gets 400.
    Fail(version.starts_with("HTTP/") ? 505 : 400);
    return false;
  }
  const std::size_t question = request_.target.find('?');
  // Split at the first '?'. The query excludes the '?' and is empty when there is none.
  request_.path = request_.target.substr(0, question);
  request_.query = question == std::string::npos ? "" : request_.target.substr(question + 1);

  std::string_view rest = head.substr(eol + 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    const std::size_t colon = field.find(':');
    // IsToken refuses spaces, so a header such as "Host : x" with whitespace before the colon is
    // refused.
    if (colon == std::string_view::npos || !IsToken(field.substr(0, colon))) {
      Fail(400);
      return false;
    }
    const std::string name = Lower(field.substr(0, colon));
    const std::string_view value = Trim(field.substr(colon + 1));
    // For a repeated name the first value is kept. Only repeated Content-Length values are
    // compared, and they are compared after trimming.
    const auto [it, inserted] = request_.headers.emplace(name, std::string(value));
    // Two lengths that disagree are how requests get smuggled past a front server.
    if (!inserted && name == "content-length" && it->second != value) {
      Fail(400);
      return false;
    }
  }
  // Any Transfer-Encoding gets 501, because this reader only knows bodies delimited by
  // Content-Length.
  if (!request_.Header("transfer-encoding").empty()) {
    Fail(501);
    return false;
  }
  const std::string_view length = request_.Header("content-length");
  if (!length.empty()) {
    // A limit of 12 digits keeps stoull far from overflow, and signs or spaces are refused. A
    // length above maxBody_ gets 413 before any body byte is stored.
    if (length.size() > 12 || length.find_first_not_of("0123456789") != std::string_view::npos) {
      Fail(400);
      return false;
    }
    bodyLength_ = std::stoull(std::string(length));
    if (bodyLength_ > maxBody_) {
      Fail(413);
      return false;
    }
  }
  return true;
}

}  // namespace ravo::server
