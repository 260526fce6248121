// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "ScopedFd.h"

namespace ravo {

// A path split into its folder, held open, and the entry's own name inside it. Files are then
// opened, made and renamed relative to the descriptor (the *at calls with O_NOFOLLOW), so that
// a link planted under the entry's name is never followed, and every step of one operation
// works on the same folder even when the path is changed meanwhile.
struct FolderEntry {
  ScopedFd folder;
  std::string name;
};

enum class FolderLink {
  kFollow,  // the folder is reached as the path says: the caller chose it
  kRefuse,  // a link under the folder's own name fails the open (ELOOP)
};

// False (errno set) when the folder cannot be opened or the path names no entry ("", "x/",
// "x/.", "x/..").
bool OpenFolderEntry(const std::string& path, FolderEntry& entry,
                     FolderLink link = FolderLink::kFollow);

}  // namespace ravo
