// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

namespace ravo::http {

// The IMF-fixdate form HTTP dates take: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string ImfFixdate(std::int64_t unixMillis);

}  // namespace ravo::http
