// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "FrontContext.h"

namespace ravo::http::detail {

// Takes over an accepted socket: admission, the PROXY header, the TLS handshake, then its
// requests one after the other. It lives as long as an operation or a handler holds it.
void StartSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<const PortContext> port);

}  // namespace ravo::http::detail
