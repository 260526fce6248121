// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ScopedFd.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

constexpr mode_t kPrivateFolder = 0700;

std::string Reason(int error) {
  return std::strerror(error);
}

// "a/b/" names the folder a link at "a/b" points to; without the slash, the link itself.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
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

// Opens the folder `name` (relative to `at`) without following a link under that name: a
// link there would let whoever planted it choose what gets narrowed and where the files go.
// `missing` tells a folder that is not there (then no reason is given).
std::string OpenOwnFolder(int at, const std::string& name, ScopedFd& folder, bool& missing) {
  missing = false;
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    missing = errno == ENOENT;
    return missing ? std::string() : Reason(errno);
  }
  if (S_ISLNK(st.st_mode))
    return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode))
    return Reason(ENOTDIR);
  folder = ScopedFd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    // A link or a file put there since the look above.
    return errno == ELOOP || errno == ENOTDIR ? "it was replaced while it was checked"
                                              : Reason(errno);
  }
  return {};
}

// Narrowed through the descriptor, so it is the folder that was checked that changes.
std::string NarrowOpenFolder(int folder, const struct stat& st) {
  if ((st.st_mode & 077) != 0 && ::fchmod(folder, kPrivateFolder) != 0)
    return "cannot narrow its permissions to 0700: " + Reason(errno);
  return {};
}

std::string NarrowOpenFolder(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0)
    return Reason(errno);
  return NarrowOpenFolder(folder, st);
}

// A root someone else owns, or one others may add files to, is not the token's to narrow: its
// mode is theirs (a shared folder such as /tmp would lose its sticky bit and its users), and
// they could swap what the token keeps below it.
std::string RefuseForeignRoot(const struct stat& st) {
  if (st.st_uid != ::geteuid())
    return "it belongs to another user; choose a folder of your own";
  if ((st.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0)
    return "it is shared (sticky, or others may write to it); choose a folder of your own";
  return {};
}

// Made when missing, then opened as the folder itself, never through a link.
std::string OpenOrMake(const std::string& path, ScopedFd& folder) {
  bool missing = false;
  std::string reason = OpenOwnFolder(AT_FDCWD, path, folder, missing);
  if (!missing)
    return reason;
  if (reason = MakeTree(path); !reason.empty())
    return reason;
  reason = OpenOwnFolder(AT_FDCWD, path, folder, missing);
  return missing ? Reason(ENOENT) : reason;
}

}  // namespace

std::string PreparePrivateFolder(const std::string& path) {
  ScopedFd folder;
  if (std::string reason = OpenOrMake(WithoutTrailingSlashes(path), folder); !reason.empty())
    return reason;
  return NarrowOpenFolder(folder.get());
}

std::string PrepareRootFolder(const AppPaths& paths, std::string& failedPath) {
  failedPath = paths.AppDirectory();
  ScopedFd root;
  if (std::string reason = OpenOrMake(WithoutTrailingSlashes(failedPath), root); !reason.empty())
    return reason;
  struct stat st {};
  if (::fstat(root.get(), &st) != 0)
    return Reason(errno);
  if (std::string reason = RefuseForeignRoot(st); !reason.empty())
    return reason;
  // The keys live below: a folder others may enter or list would show them at least their names
  // and sizes, and one they may write to would let them swap the files.
  if (std::string reason = NarrowOpenFolder(root.get(), st); !reason.empty())
    return reason;
  // res/ and ico/ are the token's own whoever made them; a missing one is left for its maker.
  for (const std::string& path : {paths.StoreDirectory(), paths.IconDirectory()}) {
    failedPath = path;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    ScopedFd folder;
    bool missing = false;
    if (std::string reason = OpenOwnFolder(root.get(), name, folder, missing); !reason.empty())
      return reason;
    if (missing)
      continue;
    if (std::string reason = NarrowOpenFolder(folder.get()); !reason.empty())
      return reason;
  }
  failedPath.clear();
  return {};
}

}  // namespace ravo
