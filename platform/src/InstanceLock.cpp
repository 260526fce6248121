// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Linux.h"

namespace ravo {

InstanceLock::~InstanceLock() {
  ::close(fd_);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& path,
                                                       std::string* reason) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (reason != nullptr)
      *reason = std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (reason != nullptr)
      *reason = error == EWOULDBLOCK ? std::string() : std::strerror(error);
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

}  // namespace ravo
