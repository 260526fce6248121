// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Net.h"
#include "platform/NetAdapters.h"
#include "platform/Paths.h"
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
// A connect or a receive that stays silent for timeoutMillis fails, and a whole exchange on one
// connection (connect, TLS, request, reply) fails after exchangeMillis however the server paces
// its bytes.
std::unique_ptr<SocketLayer> MakePosixSockets(int timeoutMillis = 30000,
                                              int exchangeMillis = 60000);
// A stream over a connected TCP socket, which it owns and closes; a send or a receive that waits
// longer than timeoutMillis fails.
std::unique_ptr<Stream> MakeTcpStream(int fd, int timeoutMillis);
std::unique_ptr<DataConnection> MakeAlwaysOnDataConnection();

// Makes the program's root folder ready: creates it and its missing parents (0700), and narrows
// the root, res/ and ico/ to 0700 when group or others may use them. A root that is a symbolic
// link, belongs to another user, or is shared (sticky, or writable by group or others) is
// refused rather than narrowed, and so is a res/ or ico/ that is a symbolic link or no folder.
// Empty when the root can be used; otherwise the reason, and `failedPath` names the folder it is
// about.
std::string PrepareRootFolder(const AppPaths& paths, std::string& failedPath);
// The same for one folder of secrets: made (with its parents) or narrowed to 0700; a symbolic
// link or a file in its place is refused. Empty, or why it cannot be.
std::string PreparePrivateFolder(const std::string& path);

}  // namespace ravo

namespace ravo {

// Holds an exclusive lock on a file for as long as it lives; only one program per root runs.
class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Null when another process holds the lock, or when the lock file cannot be made or locked
  // (a symbolic link or anything but a plain file under its name is never opened): then
  // `reason` (when given) says why, and stays empty for a lock held elsewhere.
  static std::unique_ptr<InstanceLock> TryAcquire(const std::string& path,
                                                  std::string* reason = nullptr);

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace ravo
