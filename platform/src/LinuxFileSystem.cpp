// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "FolderEntry.h"
#include "ScopedFd.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

constexpr int kTemporaryNameTries = 16;

void FillRandom(std::uint8_t (&out)[8]) {
  std::size_t done = 0;
  while (done < sizeof out) {
    const ssize_t n = ::getrandom(out + done, sizeof out - done, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // A guessable name is the hole these names close; never fall back to one.
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

class PosixFile : public WritableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0)
      ::close(fd_);
  }

  bool Write(ByteView data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Sync() override { return ::fsync(fd_) == 0; }

  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

class LinuxFileSystem : public FileSystem {
 public:
  // O_NONBLOCK: a FIFO left where a store file belongs must not hang the program.
  bool CanOpenForRead(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
  }

  // Reads the first bytes too: a disk that fails under the file opens it and errs on the read.
  int ProbeRead(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
      error = EINVAL;
    } else {
      char first[512];
      while (::read(fd, first, sizeof first) < 0) {
        if (errno != EINTR) {
          error = errno;
          break;
        }
      }
    }
    ::close(fd);
    return error;
  }

  std::optional<Bytes> ReadFile(const std::string& path, std::size_t maxBytes) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return std::nullopt;
    }
    // Straight into a buffer of the file's size (one byte more, to notice a file that grew): the
    // store's lists are read whole at every start, and small chunks cost a call and a copy each.
    const std::size_t expected = static_cast<std::size_t>(st.st_size) < maxBytes
                                     ? static_cast<std::size_t>(st.st_size)
                                     : maxBytes;
    Bytes content(expected + 1);
    std::size_t used = 0;
    for (;;) {
      if (used == content.size())
        content.resize(content.size() * 2);
      const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        ::close(fd);
        return std::nullopt;
      }
      if (n == 0)
        break;
      used += static_cast<std::size_t>(n);
      if (used > maxBytes) {
        ::close(fd);
        return std::nullopt;
      }
    }
    content.resize(used);
    ::close(fd);
    return content;
  }

  std::unique_ptr<WritableFile> CreateTruncate(const std::string& path, unsigned mode) override {
    return Open(path, O_WRONLY | O_CREAT, mode, /*truncate=*/true, FolderLink::kFollow);
  }

  std::unique_ptr<WritableFile> CreateTemporary(const std::string& path, unsigned mode,
                                                std::string& created) override {
    FolderEntry entry;
    if (!OpenFolderEntry(path, entry))
      return nullptr;
    for (int i = 0; i < kTemporaryNameTries; ++i) {
      std::uint8_t random[8];
      FillRandom(random);
      const std::string name = TemporaryNameFor(entry.name, random);
      const int fd =
          ::openat(entry.folder.get(), name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
      if (fd >= 0) {
        created = TemporaryNameFor(path, random);
        return std::make_unique<PosixFile>(fd);
      }
      if (errno != EEXIST)
        return nullptr;
    }
    return nullptr;
  }

  // The log's folder is what switches logging on; whoever can put a link there must not get the
  // log (and the text the server had a say in) written into a folder of their choosing.
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path, unsigned mode) override {
    return Open(path, O_WRONLY | O_CREAT | O_APPEND, mode, /*truncate=*/false, FolderLink::kRefuse);
  }

  // A link under either name is itself renamed or replaced, never followed.
  bool Rename(const std::string& from, const std::string& to) override {
    FolderEntry source;
    FolderEntry target;
    if (!OpenFolderEntry(from, source) || !OpenFolderEntry(to, target))
      return false;
    return ::renameat(source.folder.get(), source.name.c_str(), target.folder.get(),
                      target.name.c_str()) == 0;
  }

  bool SyncDirectory(const std::string& dir) override {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  bool Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  }

  bool CreateDirectory(const std::string& path, unsigned mode) override {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0)
      return true;
    // A link where the folder belongs would carry whatever is written into it elsewhere.
    struct stat st {};
    return errno == EEXIST && ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode);
  }

  std::optional<FileStatus> Status(const std::string& path) override {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_MTIME | STATX_BTIME, &sx) != 0) {
      return std::nullopt;
    }
    FileStatus status;
    status.isDirectory = S_ISDIR(sx.stx_mode);
    status.isVolume = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    status.modifyTime = sx.stx_mtime.tv_sec;
    status.permissions = sx.stx_mode & 07777;
    status.owner = sx.stx_uid;
    if ((sx.stx_mask & STATX_BTIME) != 0)
      status.birthTime = sx.stx_btime.tv_sec;
    return status;
  }

 private:
  // The name is opened inside its folder and never through a link; O_NONBLOCK: a FIFO planted
  // under it fails at once instead of waiting for a reader. Truncation waits until the file is
  // known to be a plain file with this one name: a hard link to someone else's file must not
  // lose its bytes or its mode.
  static std::unique_ptr<WritableFile> Open(const std::string& path, int flags, unsigned mode,
                                            bool truncate, FolderLink folderLink) {
    FolderEntry entry;
    if (!OpenFolderEntry(path, entry, folderLink))
      return nullptr;
    ScopedFd fd(::openat(entry.folder.get(), entry.name.c_str(),
                         flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd.valid())
      return nullptr;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
      return nullptr;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
      errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
      return nullptr;
    }
    if (truncate && st.st_size != 0 && ::ftruncate(fd.get(), 0) != 0)
      return nullptr;
    // The mode applies only when the file is new; an older file keeps whatever it had, so
    // take away what the caller did not grant (secrets must not stay world-readable).
    const mode_t granted = static_cast<mode_t>(mode) & 07777;
    if ((st.st_mode & 07777 & ~granted) != 0 && ::fchmod(fd.get(), st.st_mode & granted) != 0)
      return nullptr;
    return std::make_unique<PosixFile>(fd.release());
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeLinuxFileSystem() {
  return std::make_unique<LinuxFileSystem>();
}

}  // namespace ravo
