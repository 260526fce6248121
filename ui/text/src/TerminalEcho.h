// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <signal.h>
#include <termios.h>

namespace ravo {

// The input terminal's echo, turned off while a PIN is typed so that the terminal itself never
// shows it (the program masks the field; without this the tty driver would still print every
// key). Lines keep working: only ECHO goes, ICANON stays. The mode found at construction comes
// back when this goes away, and on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGABRT before the
// signal does what it would have done; a stop (SIGTSTP) leaves the shell its echo and turns it
// off again when the program continues. One at a time in a process.
class TerminalEcho {
 public:
  // Does nothing at all unless `fd` is a terminal.
  explicit TerminalEcho(int fd);
  ~TerminalEcho();
  TerminalEcho(const TerminalEcho&) = delete;
  TerminalEcho& operator=(const TerminalEcho&) = delete;

  // Echo off when `hide`, else back as found.
  void Hide(bool hide);

 private:
  int fd_;
  bool terminal_ = false;
  bool hidden_ = false;
  termios found_{};
  struct sigaction previous_[6]{};
};

}  // namespace ravo
