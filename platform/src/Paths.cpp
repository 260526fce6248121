// SPDX-License-Identifier: Apache-2.0
#include "platform/Paths.h"

#include <cstdlib>

namespace ravo {

std::string DefaultRoot() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/ravo";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/ravo";
}

}  // namespace ravo
