// SPDX-License-Identifier: Apache-2.0
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Linux.h"

namespace ravo {
namespace {

constexpr mode_t kPrivateFolder = 0700;

std::string Reason(int error) {
  return std::strerror(error);
}

// mkdir -p: every missing folder on the way is made private. Empty, or why the last step failed.
std::string MakeTree(const std::string& path) {
  if (::mkdir(path.c_str(), kPrivateFolder) == 0)
    return {};
  if (errno == EEXIST)
    return {};
  if (errno != ENOENT)
    return Reason(errno);
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0)
    return Reason(ENOENT);
  if (std::string parent = MakeTree(path.substr(0, slash)); !parent.empty())
    return parent;
  return ::mkdir(path.c_str(), kPrivateFolder) == 0 || errno == EEXIST ? std::string()
                                                                       : Reason(errno);
}

// A folder that exists is narrowed to the user alone; a missing one is left for its maker.
std::string NarrowIfPresent(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : Reason(errno);
  if (!S_ISDIR(st.st_mode))
    return Reason(ENOTDIR);
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), kPrivateFolder) != 0)
    return "cannot narrow its permissions to 0700: " + Reason(errno);
  return {};
}

}  // namespace

std::string PreparePrivateFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT)
      return Reason(errno);
    if (std::string reason = MakeTree(path); !reason.empty())
      return reason;
  }
  return NarrowIfPresent(path);
}

std::string PrepareRootFolder(const AppPaths& paths, std::string& failedPath) {
  failedPath = paths.AppDirectory();
  struct stat st {};
  if (::stat(failedPath.c_str(), &st) != 0) {
    if (errno != ENOENT)
      return Reason(errno);
    if (std::string reason = MakeTree(failedPath); !reason.empty())
      return reason;
  }
  // The keys live below: a folder others may enter or list would show them at least their names
  // and sizes, and one they may write to would let them swap the files.
  for (const std::string& folder :
       {paths.AppDirectory(), paths.StoreDirectory(), paths.IconDirectory()}) {
    failedPath = folder;
    if (std::string reason = NarrowIfPresent(folder); !reason.empty())
      return reason;
  }
  failedPath.clear();
  return {};
}

}  // namespace ravo
