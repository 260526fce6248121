// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FolderEntry.h"
#include "ScopedFd.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

std::string Describe(int error) {
  return error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error);
}

// The lock file is made inside its folder and never through a link planted under its name: the
// program may run with more rights than whoever else can write to the folder.
ScopedFd OpenLockFile(const std::string& path, std::string& reason) {
  FolderEntry entry;
  if (!OpenFolderEntry(path, entry)) {
    reason = Describe(errno);
    return {};
  }
  ScopedFd fd(::openat(entry.folder.get(), entry.name.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    reason = Describe(errno);
    return {};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    reason = Describe(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
    return {};
  }
  return fd;
}

}  // namespace

InstanceLock::~InstanceLock() {
  ::close(fd_);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& path,
                                                       std::string* reason) {
  std::string why;
  ScopedFd file = OpenLockFile(path, why);
  if (!file.valid()) {
    if (reason != nullptr)
      *reason = why;
    return nullptr;
  }
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (reason != nullptr)
      *reason = errno == EWOULDBLOCK ? std::string() : std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(file.release()));
}

}  // namespace ravo
