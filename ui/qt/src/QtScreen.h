// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractItemView>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientArea.h"
#include "HandsetWindow.h"
#include "SoftKeyBar.h"
#include "app/Screen.h"
#include "app/Ui.h"

namespace ravo {

// One running screen: its widget, controls, timers and the loop that waits for it. Its keys,
// timers and loop are in QtScreen.cpp, its controls in QtControls.cpp.
class QtScreen : public ScreenWindow {
 public:
  QtScreen(HandsetWindow& window, Screen& screen, Size size);
  ~QtScreen() override;

  void Show();
  DialogResult Wait();
  // Another screen opens on top: this one is hidden, so that neither Tab nor a screen reader
  // reaches its controls underneath, and shown again with its focus when it is back on top.
  void Cover();
  void Uncover();
  // The idle lock: ends the wait at once, delivering nothing more to the screen.
  void CloseForLock();

  QWidget* Widget() { return widget_; }
  bool Ended() const { return result_.has_value(); }

  void CreateEdit(const EditSpec& control) override;
  std::u16string EditText(int id) const override;
  void SetEditText(int id, std::u16string_view text) override;
  void SetFocus(int id) override;
  void CreateButton(const ButtonSpec& control) override;
  void CreateList(const ListSpec& control) override;
  void MoveControl(int id, const Rect& box) override;
  void SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap> images) override;
  // In QtLazyList.cpp.
  void SetListItemsLazily(int id, std::vector<ListItem> items, ListImageSource images) override;
  void CreateProgress(const ProgressSpec& control) override;
  void SetProgress(int id, int position) override;
  void SetSoftKeys(int menuId) override;
  void SetTimer(int id, int millis) override;
  void KillTimer(int id) override;
  void Invalidate() override;
  void InvalidateRect(const Rect& box) override;
  void UpdateNow() override;
  void EndDialog(DialogResult result) override;

 private:
  // Nothing reaches a screen that has already ended.
  // A screen the idle lock closed from inside this action unwinds to here: the loop it runs in
  // has been ended, and Qt's event loops must not see the exception.
  template <typename F>
  void Deliver(F&& f) {
    if (result_)
      return;
    try {
      f();
    } catch (const ScreensLocked&) {
      CloseForLock();
    }
  }

  QWidget* FirstFocus();
  // The OK key: presses the focused button or soft key, else goes to the screen.
  void OkKey();
  // Tab order: the controls as created, then the soft keys; accessible names for the fields.
  void ArrangeKeyboard();

  Screen& screen_;
  const TextTable& texts_;
  Size size_;
  QWidget* widget_;
  ClientArea* area_;
  SoftKeyBar* bar_;
  bool hasSoftKeys_ = false;
  std::map<int, QLineEdit*> edits_;
  std::map<int, QAbstractItemView*> lists_;
  std::map<int, QProgressBar*> progress_;
  std::map<int, QTimer*> timers_;
  std::vector<QWidget*> order_;
  QPointer<QWidget> lastFocus_;
  std::optional<DialogResult> result_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace ravo
