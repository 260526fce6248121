// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "app/Geometry.h"
#include "app/Message.h"
#include "app/Screen.h"

namespace ravo {

// Thrown out of RunModal and MessageBox once the idle lock has closed every screen: the screens
// unwind without acting on a result, and the flow that armed the lock catches it.
struct ScreensLocked {};

// A front end: the Qt window, the terminal, or a scripted one in tests.
class Ui : public MessageBoxes {
 public:
  // Runs the screen modally on top of whatever is showing and returns how it ended.
  virtual DialogResult RunModal(Screen& screen) = 0;
  // The handset's screen size, which chooses every screen's geometry.
  virtual Size ScreenSize() const = 0;
  // Ends the process at once with `status`, without closing the screens first.
  [[noreturn]] virtual void EndProgram(int status) = 0;

  // From now on, `seconds` without a key on any screen or message box close them all and throw
  // ScreensLocked out of each; 0 stops watching. A front end without a keyboard never locks.
  virtual void WatchIdle(int seconds) { (void)seconds; }
  // Puts `text` on the clipboard and takes it off again after `clearAfterMillis` or when the
  // program ends, unless something else has replaced it by then. False when there is no
  // clipboard to put it on.
  virtual bool CopyToClipboard(std::u16string_view text, int clearAfterMillis) {
    (void)text;
    (void)clearAfterMillis;
    return false;
  }
  // The screen blocks on slow work (a fetch from the server) until EndBusy: the window shows a
  // busy cursor, the terminal says `what`.
  virtual void BeginBusy(std::u16string_view what) { (void)what; }
  virtual void EndBusy() {}
};

// Begins the busy feedback for the lifetime of the object.
class BusyScope {
 public:
  BusyScope(Ui& ui, std::u16string_view what) : ui_(ui) { ui_.BeginBusy(what); }
  ~BusyScope() { ui_.EndBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Ui& ui_;
};

}  // namespace ravo
