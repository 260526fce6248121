// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/FrontEnd.h"

class QMessageBox;

namespace ravo {

class HandsetWindow;
class QtScreen;
class QtApplicationHolder;
class IdleWatch;
class ClipboardKeeper;

// The Qt 6 Widgets front end: one window the size of the emulated handset screen, the soft-key
// bar at its bottom, every modal screen filling the window.
class QtFrontEnd : public FrontEnd {
 public:
  // Starts Qt for the process; argc and argv are Qt's to read (and trim) first.
  QtFrontEnd(Size screen, int& argc, char** argv, const TextTable& texts);
  ~QtFrontEnd() override;

  DialogResult RunModal(Screen& screen) override;
  MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) override;
  const TextTable& Texts() const override { return texts_; }
  Size ScreenSize() const override { return screen_; }
  [[noreturn]] void EndProgram(int status) override;
  bool CreateCommandBar(int barId, int menuId) override;
  int RunApplication(MainFrameWindow& frame, MainViewWindow& view) override;
  // Through a local socket named after the root (ui/qt/src/LaterStarts.cpp).
  void ListenForLaterStarts(const std::string& root) override;
  void BringRunningProgramForward(const std::string& root) override;
  void WatchIdle(int seconds) override;
  bool CopyToClipboard(std::u16string_view text, int clearAfterMillis) override;
  void BeginBusy(std::u16string_view what) override;
  void EndBusy() override;

  // From now on every screen run is drawn once, saved as <dir>/<class name>.png and closed with
  // cancel instead of waiting for the user.
  void CaptureScreensTo(std::string directory);
  // Saves the main window as it stands (the main view under no screen) as <dir>/<name>.png.
  bool SaveMainWindow(MainViewWindow& view, const std::string& name);
  // Files written by the capture so far.
  const std::vector<std::string>& Captured() const { return captured_; }

 private:
  Size screen_;
  const TextTable& texts_;
  std::unique_ptr<QtApplicationHolder> app_;
  std::unique_ptr<HandsetWindow> window_;
  std::string captureDir_;
  std::vector<std::string> captured_;
  // The idle lock: ends every screen's loop and every message box, then throws ScreensLocked out
  // of each as it returns.
  void Lock();
  // Throws ScreensLocked while a lock unwinds; the bottom screen, ending, is the last one out.
  void ThrowIfLocked(bool screenEnding);

  std::vector<QtScreen*> stack_;
  int frameMenu_ = 0;
  std::unique_ptr<IdleWatch> idle_;
  std::unique_ptr<ClipboardKeeper> clipboard_;
  std::vector<QMessageBox*> boxes_;
  bool locking_ = false;
  int busy_ = 0;
};

}  // namespace ravo
