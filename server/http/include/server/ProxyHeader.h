// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "server/ClientAddress.h"

namespace ravo::http {

// A PROXY protocol header (version 1 text or version 2 binary) at the start of a connection.
struct ProxyHeader {
  enum class Status {
    kNeedMore,   // what there is could still become a header
    kNotProxy,   // the bytes start something else
    kMalformed,  // a header's start, but not a valid header
    kParsed,
  };
  Status status = Status::kNotProxy;
  // The client the proxy speaks for; empty for LOCAL, UNKNOWN or UNSPEC, where the connection's
  // own peer stands.
  std::optional<ClientAddress> source;
  std::size_t consumed = 0;  // the header's length in bytes, when parsed
};

// The longest header accepted: v1's own limit is 107 bytes; v2 may carry TLVs after the
// addresses, which are skipped, up to this much in all.
inline constexpr std::size_t kMaxProxyV1Bytes = 107;
inline constexpr std::size_t kMaxProxyV2Bytes = 16 + 1024;

ProxyHeader ParseProxyHeader(std::string_view bytes);

}  // namespace ravo::http
