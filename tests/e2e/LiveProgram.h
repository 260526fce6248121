// SPDX-License-Identifier: Apache-2.0
#pragma once

// The token on its terminal front end with an input the test writes while it runs, for what
// depends on time: a user who stops typing, then comes back.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"

namespace ravo::testing {

class LiveProgram {
 public:
  // `ravo --text ARGS`, its output (standard output and error) in `workDir`/live-output.txt.
  LiveProgram(const std::string& workDir, const std::vector<std::string>& args)
      : outPath_(workDir + "/live-output.txt") {
    int fds[2];
    if (::pipe(fds) != 0)
      return;
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {std::string(RAVO_BIN_DIR) + "/ravo", "--text"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      ::close(out);
      // Korean screens whatever the machine's locale (see LocalePrefix).
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_MESSAGES");
      ::setenv("LANG", "C.UTF-8", 1);
      std::vector<char*> raw;
      for (std::string& a : argv)
        raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    ::close(out);
    input_ = fds[1];
  }

  ~LiveProgram() {
    CloseInput();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Type(const std::string& lines) {
    if (input_ >= 0)
      (void)!::write(input_, lines.data(), lines.size());
  }
  void CloseInput() {
    if (input_ >= 0)
      ::close(input_);
    input_ = -1;
  }

  std::string Output() const { return ReadAll(outPath_); }

  // Waits until `text` shows in the output at or after `from`; its position, or npos on time-out.
  std::size_t WaitFor(const std::string& text, std::size_t from, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string out = Output();
      if (from <= out.size()) {
        const std::size_t at = out.find(text, from);
        if (at != std::string::npos)
          return at;
      }
      if (std::chrono::steady_clock::now() >= end)
        return std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The exit status once the program ends within `limit`; -1 otherwise (it is then killed).
  int Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= end)
        return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::string outPath_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool exited_ = false;
};

}  // namespace ravo::testing
