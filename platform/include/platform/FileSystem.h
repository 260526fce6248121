// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace ravo {

// A file opened for writing. Close() reports whether everything written reached the file.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual bool Write(ByteView data) = 0;
  virtual bool Sync() = 0;
  virtual bool Close() = 0;
};

struct FileStatus {
  bool isDirectory = false;
  bool isVolume = false;  // a mount point stands in for the handset's volume flag
  // Seconds since the Unix epoch; birth time when the file system reports one.
  std::optional<std::int64_t> birthTime;
  std::int64_t modifyTime = 0;
  unsigned permissions = 0;  // the mode's permission bits (07777)
  unsigned owner = 0;        // the owner's user id
};

// The machine's files as the logic needs them. Paths are narrow (UTF-8 on Linux).
class FileSystem;

// Empty when `path` is a file only its owner may use; otherwise why it may not hold a secret,
// naming `what` ("the master key") and the path, and how to fix it.
std::string SecretFileProblem(FileSystem& files, const std::string& path, std::string_view what);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the file exists and can be opened for reading.
  virtual bool CanOpenForRead(const std::string& path) = 0;
  // Why the file can or cannot be read: 0 when it opens as a regular file and its first bytes
  // read, else an errno value: ENOENT only when nothing is there, EISDIR for a folder, EINVAL
  // for anything else that is not a regular file, or what opening or reading reported.
  virtual int ProbeRead(const std::string& path) = 0;
  // The whole file, or nothing when it cannot be opened or is larger than maxBytes.
  virtual std::optional<Bytes> ReadFile(const std::string& path, std::size_t maxBytes) = 0;
  // Creates or truncates; null when the file cannot be created. The Linux files never open it
  // through a link under its name, nor a file with a second name (a hard link).
  virtual std::unique_ptr<WritableFile> CreateTruncate(const std::string& path, unsigned mode) = 0;
  // Creates a new, empty file beside `path` whose name no one can know ahead
  // (TemporaryNameFor), never opening one that exists; `created` gets its path. Null when none
  // can be made. The Linux files make it with O_EXCL and never follow a link; this default,
  // for the doubles and wrappers, looks for a free name and creates it.
  virtual std::unique_ptr<WritableFile> CreateTemporary(const std::string& path, unsigned mode,
                                                        std::string& created);
  // Creates when missing, keeps the content, writes at the end; never creates folders. The Linux
  // files refuse a link under the file's name or under its folder's own name.
  virtual std::unique_ptr<WritableFile> OpenAppend(const std::string& path, unsigned mode) = 0;
  // Replaces `to` with `from` in one step.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool SyncDirectory(const std::string& dir) = 0;
  // False when an existing file could not be removed; a missing file is no failure.
  virtual bool Remove(const std::string& path) = 0;
  // True when the directory exists afterwards (an existing one is fine).
  virtual bool CreateDirectory(const std::string& path, unsigned mode) = 0;
  virtual std::optional<FileStatus> Status(const std::string& path) = 0;
};

// How WriteFileAtomic ended. The rename is the commit point: once it has taken effect the new
// content is the file, and a caller reports the write as done even when the directory sync
// after it failed and the rename's durability could not be confirmed.
enum class WriteOutcome {
  kNotReplaced,          // nothing changed: the old content (or no file) stands
  kReplaced,             // the new content is in place and synced
  kReplacedUnconfirmed,  // the new content is in place; the directory sync failed
};

// Writes a new file beside the old one (CreateTemporary), syncs it and renames it over the old
// one, then syncs the directory. The file holds the old or the new content whole, never a mix;
// the temporary file is gone afterwards whenever its removal works.
WriteOutcome WriteFileAtomic(FileSystem& fs, const std::string& path, ByteView data, unsigned mode);
// True for both ways of having replaced the file.
inline bool Replaced(WriteOutcome outcome) {
  return outcome != WriteOutcome::kNotReplaced;
}

// `<path>.<16 hex digits>.tmp` from the eight bytes given: a name beside `path` that someone
// sharing the folder cannot plant a link or a file under ahead, still ending in ".tmp".
std::string TemporaryNameFor(const std::string& path, const std::uint8_t (&random)[8]);

// The folder part of a path ("." when there is none).
std::string ParentDirectory(const std::string& path);

}  // namespace ravo
