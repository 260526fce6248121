#pragma once

#include "app/Geometry.h"
#include "app/Message.h"
#include "app/Screen.h"

namespace ravo {

// A front end: the Qt window, the terminal, or a scripted one in tests.
class Ui : public MessageBoxes {
 public:
  // Runs the screen modally on top of whatever is showing and returns how it ended.
  virtual DialogResult RunModal(Screen& screen) = 0;
  // The handset's screen size, which chooses every screen's geometry.
  virtual Size ScreenSize() const = 0;
  // Ends the process at once with `status`, without closing the screens first.
  [[noreturn]] virtual void EndProgram(int status) = 0;
};

}  // namespace ravo
