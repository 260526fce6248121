// SPDX-License-Identifier: Apache-2.0
#include "server/HttpMessage.h"

namespace ravo::http {

// Expects a name already in lower case. A missing header and a present but empty one both give an
// empty view.
std::string_view HttpRequest::Header(std::string_view lowerName) const {
  const auto it = headers.find(lowerName);
  return it == headers.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace ravo::http
