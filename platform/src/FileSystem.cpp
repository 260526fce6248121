// SPDX-License-Identifier: Apache-2.0
#include "platform/FileSystem.h"

#include <cstdio>
#include <random>

namespace ravo {
namespace {

// How many random names are tried before CreateTemporary gives up and returns null.
constexpr int kTemporaryNameTries = 16;

}  // namespace

// Each of the 8 bytes becomes two lower-case digits: "a/b" yields "a/b." followed by 16 digits and
// ".tmp".
std::string TemporaryNameFor(const std::string& path, const std::uint8_t (&random)[8]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = path;
  name += '.';
  for (const std::uint8_t b : random) {
    name += kDigits[b >> 4];
    name += kDigits[b & 0x0F];
  }
  name += ".tmp";
  return name;
}

std::unique_ptr<WritableFile> FileSystem::CreateTemporary(const std::string& path, unsigned mode,
                                                          std::string& created) {
  std::random_device device;
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    std::uint8_t random[8];
    // Two words fill the 8 bytes, each contributing its low four bytes, lowest first.
    for (std::size_t j = 0; j < sizeof random; j += 4) {
      const unsigned word = device();
      for (std::size_t k = 0; k < 4; ++k)
        random[j + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    std::string name = TemporaryNameFor(path, random);
    // A name that already exists is skipped, and a new one is drawn.
    if (Status(name))
      continue;
    auto file = CreateTruncate(name, mode);
    if (file)
      created = std::move(name);
    // A failure to create is returned at once instead of being retried under another name.
    return file;
  }
  return nullptr;
}

std::string ParentDirectory(const std::string& path) {
  // "x" gives ".", "/x" gives "/", and "a/b/c" gives "a/b".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

WriteOutcome WriteFileAtomic(FileSystem& fs, const std::string& path, ByteView data,
                             unsigned mode) {
  std::string staging;
  auto file = fs.CreateTemporary(path, mode, staging);
  if (!file)
    return WriteOutcome::kNotReplaced;
  // Close runs even after a failed write or sync, so the file is always closed; the rename happens
  // only when all three succeeded, otherwise the staging file is removed and the target keeps its
  // old content.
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

std::string SecretFileProblem(FileSystem& files, const std::string& path, std::string_view what) {
  const std::optional<FileStatus> status = files.Status(path);
  // A missing entry and a folder both count as unreadable.
  if (!status || status->isDirectory)
    return "cannot read " + std::string(what) + ' ' + path;
  // Any group or other bit is refused: mode 0644 produces the message with "0644".
  if ((status->permissions & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", status->permissions & 07777);
    return std::string(what) + ' ' + path + " is open to other users (mode " + mode +
           "); make it readable by its owner only (chmod 600 " + path + ")";
  }
  return {};
}

}  // namespace ravo
