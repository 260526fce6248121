// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "server/HttpMessage.h"

namespace ravo::http::detail {

using BeastResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The reply as sent: the handler's answer with the headers every reply carries. For HEAD the
// body is left out and Content-Length still gives its length.
BeastResponse BuildReply(const HttpResponse& response, unsigned version, bool keepAlive,
                         bool headOnly, const std::string& date);

// A reply of the front's own (400, 408, 503...) that closes the connection.
BeastResponse BuildClosingReply(int status, unsigned version, const std::string& date);

// "HTTP/1.1 100 Continue" with its Date. No Content-Length: a 1xx reply must not carry one.
std::string ContinueReply(const std::string& date);

}  // namespace ravo::http::detail
