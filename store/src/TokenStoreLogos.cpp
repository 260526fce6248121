// SPDX-License-Identifier: Apache-2.0
#include "store/TokenStore.h"

namespace ravo {

int TokenStore::WriteLogo(std::string_view fileName, ByteView bytes) {
  // The name comes from a service code the server had a say in: no way out of the folder.
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return -1;
  }
  if (!files_.CreateDirectory(iconDirectory_, kStoreDirectoryMode))
    return -1;
  return Replaced(WriteFileAtomic(files_, iconDirectory_ + "/" + std::string(fileName), bytes,
                                  kStoreFileMode))
             ? 0
             : -1;
}

}  // namespace ravo
