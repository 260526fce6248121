// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>
#include <string_view>
#include <vector>

#include "server/ClientAddress.h"
#include "server/HttpMessage.h"

namespace ravo::http::detail {

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Every X-Forwarded-For field of the request, in order.
std::vector<std::string_view> ForwardedValues(const BeastRequest& message);

// The request as handlers see it: header names in lower case (repeated fields joined with ", "),
// the target split into path and query, and the client it came from. Takes the body.
HttpRequest ToHandlerRequest(BeastRequest& message, const ClientAddress& client, bool tls);

// What a failed read of a request is answered with: 400, 413, 431 or 505; 0 when the connection
// simply closes (the peer went away, or a failure of the connection itself). `headerDone` tells a
// buffer overflow in the body from one in the headers; `received` is what is buffered, for the
// request line of a version the parser does not know.
int RefusalStatus(const boost::system::error_code& ec, bool headerDone, std::string_view received);

}  // namespace ravo::http::detail
