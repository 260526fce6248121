// SPDX-License-Identifier: Apache-2.0
// Start-up's look at the store files: a file that is not there is a different thing from one that
// is there but cannot be read (permissions, too many open files, a failing disk). Only the first
// may lead to a new store; the second must leave every byte where it is.
#include <cerrno>

#include "store/TokenStore.h"

namespace ravo {
namespace {

constexpr unsigned kRootUserId = 0;

}  // namespace

StoreFilesCheck TokenStore::CheckFiles() {
  const auto look = [this]() {
    StoreFilesCheck check;
    int absent = 0;
    for (const std::string& path : {KeyPath(), ServicePath(), AuthPath()}) {
      const int error = files_.ProbeRead(path);
      if (error == ENOENT) {
        ++absent;
      } else if (error != 0) {
        check.state = StoreFiles::kUnreadable;
        check.path = path;
        check.error = error;
        // Only a refusal is about ownership; a descriptor limit or a disk error is not mended by
        // a chown, whoever owns the file.
        if (error == EACCES) {
          const auto file = files_.Status(path);
          const auto folder = files_.Status(directory_);
          check.ownedByRoot =
              file && folder && file->owner == kRootUserId && folder->owner != kRootUserId;
        }
        return check;
      }
    }
    check.state = absent == 0   ? StoreFiles::kComplete
                  : absent == 3 ? StoreFiles::kAbsent
                                : StoreFiles::kPartial;
    return check;
  };
  // Looked at before a PIN change is finished too: finishing renames files, and nothing may move
  // while one of them cannot be read.
  if (const StoreFilesCheck before = look(); before.state == StoreFiles::kUnreadable)
    return before;
  if (!FinishPinChange())
    return StoreFilesCheck{};
  return look();
}

}  // namespace ravo
