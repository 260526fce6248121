#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Net.h"
#include "platform/NetAdapters.h"
#include "platform/Random.h"

namespace ravo {

// The Linux implementations of the platform interfaces.
std::unique_ptr<FileSystem> MakeLinuxFileSystem();
std::unique_ptr<Clock> MakeSystemClock();
std::unique_ptr<NetAdapterList> MakeLinuxNetAdapters();
// The same list read from another sysfs-like folder (one subfolder per interface).
std::unique_ptr<NetAdapterList> MakeSysfsNetAdapters(const std::string& root);
// Reads from the kernel's CSPRNG (getrandom).
std::unique_ptr<RandomSource> MakeSystemRandom();
// A connect or a receive that stays silent for timeoutMillis fails.
std::unique_ptr<SocketLayer> MakePosixSockets(int timeoutMillis = 30000);
// A stream over a connected TCP socket, which it owns and closes; a send or a receive that waits
// longer than timeoutMillis fails.
std::unique_ptr<Stream> MakeTcpStream(int fd, int timeoutMillis);
std::unique_ptr<DataConnection> MakeAlwaysOnDataConnection();

}  // namespace ravo

namespace ravo {

// Holds an exclusive lock on a file for as long as it lives; only one program per root runs.
class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Null when another process holds the lock (or the file cannot be made).
  static std::unique_ptr<InstanceLock> TryAcquire(const std::string& path);

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace ravo
