// SPDX-License-Identifier: Apache-2.0
#pragma once

// The token on its terminal front end with a pseudo-terminal for its terminal, as a user runs
// it: everything the terminal shows (the program's output and the terminal's own echo of what
// is typed) is read from the other side, and the terminal's modes can be read at any time.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::testing {

class PtyProgram {
 public:
  // `ravo --text ARGS` on a new terminal, in a session of its own, with a core size limit of
  // `coreLimit` as its shell would have given it.
  explicit PtyProgram(const std::vector<std::string>& args, rlim_t coreLimit = 1 << 20) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
      return;
    std::vector<std::string> argv = {std::string(RAVO_BIN_DIR) + "/ravo", "--text"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd)
        ::dup2(slave_, fd);
      ::close(slave_);
      ::close(master_);
      const rlimit core{coreLimit, coreLimit};
      ::setrlimit(RLIMIT_CORE, &core);
      // Korean screens whatever the machine's locale (see LocalePrefix).
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_MESSAGES");
      ::setenv("LANG", "C.UTF-8", 1);
      // A sanitizer build would lower the soft core limit itself; the limit is the program's.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan != nullptr ? asan : "") + ":disable_coredump=0";
      ::setenv("ASAN_OPTIONS", options.c_str(), 1);
      std::vector<char*> raw;
      for (std::string& a : argv)
        raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
  }

  ~PtyProgram() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0)
      ::close(slave_);
    if (master_ >= 0)
      ::close(master_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Keys as the user types them; "\x04" at the start of a line is the end of the input.
  void Type(std::string_view keys) { (void)!::write(master_, keys.data(), keys.size()); }

  // Whether the terminal echoes what is typed right now.
  bool Echoes() const {
    termios mode{};
    return ::tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }

  // Everything the terminal has shown so far.
  const std::string& Shown() {
    Drain(0);
    return shown_;
  }

  // Reads until `text` shows at or after `from`: its position, or npos once `limit` passed.
  std::size_t WaitFor(const std::string& text, std::size_t from, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (from <= shown_.size()) {
        const std::size_t at = shown_.find(text, from);
        if (at != std::string::npos)
          return at;
      }
      if (std::chrono::steady_clock::now() >= end)
        return std::string::npos;
      Drain(50);
    }
  }

  // Reads until the echo is `on` (the program sets it just before it reads); false on time-out.
  bool WaitForEcho(bool on, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Echoes() != on) {
      if (std::chrono::steady_clock::now() >= end)
        return false;
      Drain(20);
    }
    return true;
  }

  // The wait status once the program has ended within `limit` (reading what it shows meanwhile),
  // else nothing.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() >= end)
        break;
      Drain(50);
    }
    Drain(0);
    return status_;
  }

 private:
  void Drain(int waitMillis) {
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, waitMillis) > 0 && (p.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0)
        return;
      shown_.append(buffer, static_cast<std::size_t>(n));
      waitMillis = 0;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string shown_;
};

}  // namespace ravo::testing
