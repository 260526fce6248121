#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Linux.h"

namespace ravo {

InstanceLock::~InstanceLock() {
  ::close(fd_);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

}  // namespace ravo
