// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Linux.h"

namespace ravo {
namespace {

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
    return Open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  }

  std::unique_ptr<WritableFile> OpenAppend(const std::string& path, unsigned mode) override {
    return Open(path, O_WRONLY | O_CREAT | O_APPEND, mode);
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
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
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  static std::unique_ptr<WritableFile> Open(const std::string& path, int flags, unsigned mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
      return nullptr;
    // The mode applies only when the file is new; an older file keeps whatever it had, so
    // take away what the caller did not grant (secrets must not stay world-readable).
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return nullptr;
    }
    const mode_t granted = static_cast<mode_t>(mode) & 07777;
    if ((st.st_mode & 07777 & ~granted) != 0 && ::fchmod(fd, st.st_mode & granted) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeLinuxFileSystem() {
  return std::make_unique<LinuxFileSystem>();
}

}  // namespace ravo
