// SPDX-License-Identifier: Apache-2.0
#include "server/ForwardedFor.h"

#include <algorithm>

namespace ravo::http {
namespace {

// Strips leading and trailing spaces and tabs only. Empty or all-blank text gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool IsTrusted(const std::vector<Cidr>& trustedProxies, const ClientAddress& address) {
  return std::any_of(trustedProxies.begin(), trustedProxies.end(),
                     [&](const Cidr& network) { return network.Contains(address); });
}

ClientAddress ResolveForwardedFor(const std::vector<std::string_view>& values,
                                  const std::vector<Cidr>& trustedProxies,
                                  const ClientAddress& peer) {
  // Collects the comma-separated elements of every field value into one list, keeping field order
  // and element order.
  std::vector<std::string_view> entries;
  for (std::string_view value : values) {
    std::size_t start = 0;
    // The `<=` lets a value ending in a comma yield one last (empty) element. After the final
    // element, `start` becomes size()+1 and the loop ends.
    while (start <= value.size()) {
      const std::size_t comma = std::min(value.find(',', start), value.size());
      const std::string_view entry = Trim(value.substr(start, comma - start));
      // Empty list elements are allowed by the list syntax and say nothing.
      if (!entry.empty())
        entries.push_back(entry);
      start = comma + 1;
    }
  }
  ClientAddress client = peer;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const auto address = ClientAddress::Parse(*it);
    if (!address)
      break;
    client = *address;
    if (!IsTrusted(trustedProxies, *address))
      break;
  }
  return client;
}

}  // namespace ravo::http
