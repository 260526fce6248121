// SPDX-License-Identifier: Apache-2.0
#include "TerminalEcho.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace ravo {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGTSTP};

// A signal handler reaches no object, yet a Ctrl-C typed at the PIN must not leave the shell
// without echo: the one terminal's fd and its mode as found are kept here for the handler. They
// are written only while the handlers are not installed, or (hidden) with a single store.
struct SavedTerminal {
  int fd = -1;
  termios found{};
  volatile sig_atomic_t hidden = 0;
};
SavedTerminal gSaved;

termios WithoutEcho(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // The Enter that ends the line still moves to the next line, as it did before.
  mode.c_lflag |= ECHONL;
  return mode;
}

extern "C" void PutTerminalBack(int sig) {
  const int savedErrno = errno;
  if (gSaved.hidden)
    ::tcsetattr(gSaved.fd, TCSANOW, &gSaved.found);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  struct sigaction mine {};
  ::sigaction(sig, &plain, &mine);
  sigset_t just{};
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
  // Only a stop comes back here, once the program is continued: the PIN screen is still up.
  ::sigaction(sig, &mine, nullptr);
  if (gSaved.hidden) {
    const termios quiet = WithoutEcho(gSaved.found);
    ::tcsetattr(gSaved.fd, TCSANOW, &quiet);
  }
  errno = savedErrno;
}

}  // namespace

TerminalEcho::TerminalEcho(int fd) : fd_(fd) {
  if (::isatty(fd) != 1 || ::tcgetattr(fd, &found_) != 0 || gSaved.fd >= 0)
    return;
  terminal_ = true;
  gSaved.fd = fd;
  gSaved.found = found_;
  gSaved.hidden = 0;
  struct sigaction handler {};
  handler.sa_handler = PutTerminalBack;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &previous_[i]);
    // A signal the program was told to ignore (nohup) stays ignored.
    if (previous_[i].sa_handler != SIG_IGN)
      ::sigaction(kSignals[i], &handler, nullptr);
  }
}

TerminalEcho::~TerminalEcho() {
  if (!terminal_)
    return;
  Hide(false);
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  gSaved.fd = -1;
}

void TerminalEcho::Hide(bool hide) {
  if (!terminal_ || hide == hidden_)
    return;
  hidden_ = hide;
  if (hide) {
    // Marked first: a signal between the two finds echo off or puts back what is already there.
    gSaved.hidden = 1;
    const termios quiet = WithoutEcho(found_);
    // TCSAFLUSH would drop keys typed ahead; they belong to the user.
    ::tcsetattr(fd_, TCSANOW, &quiet);
  } else {
    ::tcsetattr(fd_, TCSANOW, &found_);
    gSaved.hidden = 0;
  }
}

}  // namespace ravo
