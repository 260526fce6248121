// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/Canvas.h"
#include "app/Ui.h"

namespace ravo {

// What a front end offers the frame when it is created.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // The command bar with the framework's bar id, its menu, no adornments and a fixed size.
  virtual bool CreateCommandBar(int barId, int menuId) = 0;
};

inline constexpr int kCommandBarId = 59392;  // 0xE800

// The top-level window as a front end sees it.
class MainFrameWindow {
 public:
  virtual ~MainFrameWindow() = default;
  // 0, or -1 when the frame or its command bar cannot be made (the program does not start).
  virtual int OnCreate(FrameHost& host) = 0;
};

// The view under every screen as a front end sees it.
class MainViewWindow {
 public:
  virtual ~MainViewWindow() = default;
  virtual void OnInitialUpdate() = 0;
  virtual void OnPaint(PaintTarget& target) = 0;
  // The window was minimised (the close button minimises too).
  virtual void OnMinimized() = 0;
};

// The front end as the program drives it.
class FrontEnd : public Ui, public FrameHost {
 public:
  // Creates the frame, shows the window with the view, runs the view's first update and the
  // message loop. Returns the exit status.
  virtual int RunApplication(MainFrameWindow& frame, MainViewWindow& view) = 0;

  // One program runs per root folder. The running one listens for later starts with that root;
  // a refused later start asks it to come to the front, as the handset's second start brought
  // the first one's window forward. The terminal has no window to bring forward: it does neither.
  virtual void ListenForLaterStarts(const std::string& root) { (void)root; }
  virtual void BringRunningProgramForward(const std::string& root) { (void)root; }
};

}  // namespace ravo
