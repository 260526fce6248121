#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/FrontEnd.h"

namespace ravo {

class HandsetWindow;
class QtScreen;
class QtApplicationHolder;

// The Qt 6 Widgets front end: one window the size of the emulated handset screen, the soft-key
// bar at its bottom, every modal screen filling the window.
class QtFrontEnd : public FrontEnd {
 public:
  // Starts Qt for the process; argc and argv are Qt's to read (and trim) first.
  QtFrontEnd(Size screen, int& argc, char** argv);
  ~QtFrontEnd() override;

  DialogResult RunModal(Screen& screen) override;
  MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) override;
  Size ScreenSize() const override { return screen_; }
  [[noreturn]] void EndProgram(int status) override;
  bool CreateCommandBar(int barId, int menuId) override;
  int RunApplication(MainFrameWindow& frame, MainViewWindow& view) override;
  // Through a local socket named after the root (ui/qt/src/LaterStarts.cpp).
  void ListenForLaterStarts(const std::string& root) override;
  void BringRunningProgramForward(const std::string& root) override;

  // From now on every screen run is drawn once, saved as <dir>/<class name>.png and closed with
  // cancel instead of waiting for the user.
  void CaptureScreensTo(std::string directory);
  // Saves the main window as it stands (the main view under no screen) as <dir>/<name>.png.
  bool SaveMainWindow(MainViewWindow& view, const std::string& name);
  // Files written by the capture so far.
  const std::vector<std::string>& Captured() const { return captured_; }

 private:
  Size screen_;
  std::unique_ptr<QtApplicationHolder> app_;
  std::unique_ptr<HandsetWindow> window_;
  std::string captureDir_;
  std::vector<std::string> captured_;
  std::vector<QtScreen*> stack_;
  int frameMenu_ = 0;
};

}  // namespace ravo
