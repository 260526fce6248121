// SPDX-License-Identifier: Apache-2.0
// A store start-up cannot use (part of it missing, or bound to another machine) is renamed out of
// the way rather than deleted: the keys in it may be all the user has, and a rename keeps them
// even if the program stops right after.
#include <string>

#include "store/TokenStore.h"

namespace ravo {
namespace {

// Far more copies than any user will ever make; the search for a free name ends somewhere.
constexpr int kMaxForeignCopies = 10000;

}  // namespace

int TokenStore::SetAside() {
  bool moved = false;
  for (const std::string& path : {KeyPath(), ServicePath(), AuthPath()}) {
    if (!files_.Status(path))
      continue;
    bool renamed = false;
    for (int n = 0; n < kMaxForeignCopies; ++n) {
      const std::string copy = path + kForeignSuffix + (n == 0 ? "" : "." + std::to_string(n));
      if (files_.Status(copy))
        continue;
      renamed = files_.Rename(path, copy);
      break;
    }
    if (!renamed) {
      if (moved)
        files_.SyncDirectory(directory_);
      return -1;
    }
    moved = true;
  }
  // Only leftovers remain: a staged PIN change (which would bring the old store back at the next
  // access) and temporaries. The renames are made durable by the wipe's directory sync.
  return Wipe();
}

}  // namespace ravo
