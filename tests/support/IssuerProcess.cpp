// SPDX-License-Identifier: Apache-2.0
#include "IssuerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace ravo::testing {
namespace {

// Pointers into the argument strings are gathered before the fork. Negative descriptors leave that
// stream inherited. dup2 clears close-on-exec on the copies at 0, 1 and 2, so the child keeps them
// while the pipes' originals close at exec.
pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv takes argv[0] as a path and does no PATH search. The child exits with 127 when it cannot
  // be run, and the parent returns the child's pid.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    if (outFd >= 0)
      ::dup2(outFd, 1);
    if (errFd >= 0)
      ::dup2(errFd, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// A child ended by a signal gives -1, so callers cannot mistake it for an exit code.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads to end of file or error, retrying reads cut short by a signal.
void ReadAll(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv) {
  int out[2];
  int err[2];
  // Throws std::runtime_error when either pipe cannot be made.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // The parent must close its copies of the write ends, or ReadAll would never see end of file
  // after the child exits.
  const pid_t pid = Spawn(argv, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  ProgramResult result;
  // The outputs are small; reading one after the other cannot fill the other pipe.
  ReadAll(out[0], result.out);
  ReadAll(err[0], result.err);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCodeOf(status);
  return result;
}

IssuerProcess::IssuerProcess(const std::string& program, std::vector<std::string> extraArgs,
                             const std::string& errPath) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  // Port 0 lets the system pick a free port.
  std::vector<std::string> argv = {program, "serve", "--port", "0"};
  // Tests run side by side: the operators' port is the system's pick unless a test names one.
  bool adminNamed = false;
  bool adminOff = false;
  // A prefix match covers both "--admin-listen=X" and "--admin-listen X". For example,
  // {"--admin-listen", "none"} sets adminNamed and adminOff, so only one line is awaited.
  for (std::size_t i = 0; i < extraArgs.size(); ++i) {
    if (extraArgs[i].rfind("--admin-listen", 0) == 0) {
      adminNamed = true;
      adminOff = extraArgs[i] == "--admin-listen=none" ||
                 (i + 1 < extraArgs.size() && extraArgs[i + 1] == "none");
    }
  }
  if (!adminNamed) {
    argv.push_back("--admin-listen");
    argv.push_back("127.0.0.1:0");
  }
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  const std::size_t linesWanted = adminOff ? 1 : 2;
  // Without errPath the server's standard error goes to the test's own.
  const int errFd = errPath.empty()
                        ? -1
                        : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = Spawn(argv, out[1], errFd);
  ::close(out[1]);
  if (errFd >= 0)
    ::close(errFd);
  outFd_ = out[0];

  // Wait up to 20 s for the first line; a server that cannot start prints nothing and exits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  const auto lines = [&text] { return std::count(text.begin(), text.end(), '\n'); };
  // Polls in 100 ms steps so the deadline is checked. A read of 0 means the server closed its
  // output or exited, which ends the wait early.
  while (static_cast<std::size_t>(lines()) < linesWanted &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{outFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
      continue;
    char buffer[256];
    const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
    if (n <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t eol = text.find('\n');
  // With no complete line, port_ stays 0 and running() is false.
  if (eol == std::string::npos)
    return;
  line_ = text.substr(0, eol);
  const std::size_t colon = line_.rfind(':');
  if (line_.rfind("listening on ", 0) == 0 && colon != std::string::npos) {
    port_ = static_cast<std::uint16_t>(std::atoi(line_.c_str() + colon + 1));
  }
  // When only one line arrived, find returns npos and second holds whatever followed the first
  // newline, often "". adminPort_ then stays 0.
  const std::string second = text.substr(eol + 1, text.find('\n', eol + 1) - eol - 1);
  const std::size_t adminColon = second.rfind(':');
  if (second.rfind("operators' port on ", 0) == 0 && adminColon != std::string::npos)
    adminPort_ = static_cast<std::uint16_t>(std::atoi(second.c_str() + adminColon + 1));
}

IssuerProcess::~IssuerProcess() {
  Stop();
}

std::string IssuerProcess::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/RAVO/KeyExchangeServletV2";
}

// Can be called again: the second call only returns the stored status.
int IssuerProcess::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = ExitCodeOf(status);
    pid_ = -1;
  }
  if (outFd_ >= 0) {
    ::close(outFd_);
    outFd_ = -1;
  }
  return status_;
}

}  // namespace ravo::testing
