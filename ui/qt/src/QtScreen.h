#pragma once

#include <QAbstractItemView>
#include <QEventLoop>
#include <QLineEdit>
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

namespace ravo {

// One running screen: its widget, controls, timers and the loop that waits for it. Its keys,
// timers and loop are in QtScreen.cpp, its controls in QtControls.cpp.
class QtScreen : public ScreenWindow {
 public:
  QtScreen(HandsetWindow& window, Screen& screen, Size size);
  ~QtScreen() override;

  void Show();
  DialogResult Wait();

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
  template <typename F>
  void Deliver(F&& f) {
    if (!result_)
      f();
  }

  QWidget* FirstFocus();

  Screen& screen_;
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
  std::optional<DialogResult> result_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace ravo
