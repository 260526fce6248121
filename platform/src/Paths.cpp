// SPDX-License-Identifier: Apache-2.0
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ravo {
namespace {

// The home folder the system's user database names for this user, or empty.
std::string HomeOfThisUser() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::string DefaultRoot() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/')
    return std::string(xdg) + "/ravo";
  // Never the current folder: keys made there would be left wherever the program was started.
  const char* home = std::getenv("HOME");
  const std::string base = home != nullptr && home[0] == '/' ? std::string(home) : HomeOfThisUser();
  return base.empty() ? std::string() : base + "/.local/share/ravo";
}

}  // namespace ravo
