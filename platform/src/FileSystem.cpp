// SPDX-License-Identifier: Apache-2.0
#include "platform/FileSystem.h"

namespace ravo {

std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

WriteOutcome WriteFileAtomic(FileSystem& fs, const std::string& path, ByteView data,
                             unsigned mode) {
  const std::string staging = path + ".tmp";
  auto file = fs.CreateTruncate(staging, mode);
  if (!file) return WriteOutcome::kNotReplaced;
  bool ok = file->Write(data);
  ok = ok && file->Sync();
  ok = file->Close() && ok;
  ok = ok && fs.Rename(staging, path);
  if (!ok) {
    fs.Remove(staging);
    return WriteOutcome::kNotReplaced;
  }
  // The rename is durable only once the directory entry is.
  return fs.SyncDirectory(ParentDirectory(path)) ? WriteOutcome::kReplaced
                                                 : WriteOutcome::kReplacedUnconfirmed;
}

}  // namespace ravo
