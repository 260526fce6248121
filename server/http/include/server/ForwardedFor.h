// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>
#include <vector>

#include "server/ClientAddress.h"

namespace ravo::http {

// The client a chain of trusted proxies speaks for. `values` are every X-Forwarded-For field's
// value in the order received (each may be a comma list); `peer` is the TCP peer, itself a
// trusted proxy (from any other peer the header means nothing and must not be asked about).
// Walking from the right, the first entry that is not a trusted proxy is the client; when all
// are, the left-most. An entry that is not an address ends the walk: what lies left of it was
// written by someone no trusted proxy vouches for, so the last trusted hop (or the peer) stands.
ClientAddress ResolveForwardedFor(const std::vector<std::string_view>& values,
                                  const std::vector<Cidr>& trustedProxies,
                                  const ClientAddress& peer);

bool IsTrusted(const std::vector<Cidr>& trustedProxies, const ClientAddress& address);

}  // namespace ravo::http
