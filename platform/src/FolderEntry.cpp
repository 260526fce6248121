// SPDX-License-Identifier: Apache-2.0
#include "FolderEntry.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace ravo {

bool OpenFolderEntry(const std::string& path, FolderEntry& entry, FolderLink link) {
  const auto slash = path.find_last_of('/');
  // "a/b" gives "b", a path without a slash is its own name with folder ".", and "a/" gives an
  // empty name, which is refused.
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return false;
  }
  const std::string folder = ParentDirectory(path);
  // With kRefuse, O_NOFOLLOW rejects a link only as the folder's last component; links earlier in
  // the path are still followed.
  const int flags =
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == FolderLink::kRefuse ? O_NOFOLLOW : 0);
  ScopedFd fd(::open(folder.c_str(), flags));
  if (!fd.valid())
    return false;
  // The entry is filled only on success, so a failed call leaves it as it was.
  entry.folder = std::move(fd);
  entry.name = std::move(name);
  return true;
}

}  // namespace ravo
