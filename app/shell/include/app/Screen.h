// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Bitmap.h"
#include "app/Canvas.h"
#include "app/Geometry.h"

namespace ravo {

// The framework's dialog results.
enum class DialogResult { kOk = 1, kCancel = 2 };

struct EditSpec {
  int id = 0;
  Rect box;
  int maxLength = 16;
  bool digitsOnly = true;
  bool masked = false;
  bool centred = false;
};

// What a field lets through when `typed` is keyed into it after `current`: only digits where it
// says so, and nothing past its length (a 17th digit in a 16-digit field is refused).
std::u16string AcceptFieldInput(const EditSpec& control, std::u16string current,
                                std::u16string_view typed);

struct ButtonSpec {
  int id = 0;
  Rect box;
  std::u16string label;
};

enum class ListMode { kIcons, kRows };

struct ListSpec {
  int id = 0;
  Rect box;
  ListMode mode = ListMode::kRows;
  std::u16string columnHeading;  // rows only
  int columnWidth = 200;
};

// One item of a list; image indexes the images given with the items (-1 for none).
struct ListItem {
  std::u16string text;
  int image = -1;
};

// The picture of one image index of a list, made when the front end draws an item showing it.
using ListImageSource = std::function<Bitmap(int image)>;

struct ProgressSpec {
  int id = 0;
  Rect box;
};

// The front end's side of one running screen: its controls, timers and painting.
class ScreenWindow {
 public:
  virtual ~ScreenWindow() = default;

  // Digit-only, optionally masked, length-limited fields: the field itself refuses what does not
  // fit, so a screen never sees more than maxLength characters.
  virtual void CreateEdit(const EditSpec& control) = 0;
  virtual std::u16string EditText(int id) const = 0;
  virtual void SetEditText(int id, std::u16string_view text) = 0;
  virtual void SetFocus(int id) = 0;

  virtual void CreateButton(const ButtonSpec& control) = 0;

  virtual void CreateList(const ListSpec& control) = 0;
  virtual void MoveControl(int id, const Rect& box) = 0;
  // Replaces every item; black pixels of the images are transparent.
  virtual void SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap> images) = 0;
  // The same with pictures made on demand: a front end asks `images` for an item's picture only
  // when it draws that item (and keeps it while the items stay), so a list of thousands reads
  // only what is shown. A front end that draws no pictures never asks.
  virtual void SetListItemsLazily(int id, std::vector<ListItem> items, ListImageSource) {
    SetListItems(id, std::move(items), {});
  }

  virtual void CreateProgress(const ProgressSpec& control) = 0;
  // The bar shows `position` of 0..100 and is repainted at once.
  virtual void SetProgress(int id, int position) = 0;

  // The soft-key bar built from a menu resource.
  virtual void SetSoftKeys(int menuId) = 0;

  // Window timers: OnTimer(id) every `millis` until killed.
  virtual void SetTimer(int id, int millis) = 0;
  virtual void KillTimer(int id) = 0;

  // Asks for a repaint of the whole window (without erasing) or of one box.
  virtual void Invalidate() = 0;
  virtual void InvalidateRect(const Rect& box) = 0;
  // Paints what is pending right now: the screen is about to block on work.
  virtual void UpdateNow() = 0;

  virtual void EndDialog(DialogResult result) = 0;
};

// The logic of one modal screen. A front end runs it: attaches its window, calls OnInit, then
// delivers the user's actions until the screen ends itself.
class Screen {
 public:
  explicit Screen(std::string className) : className_(std::move(className)) {}
  virtual ~Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  const std::string& ClassName() const { return className_; }
  // Template dialogs show a caption; self-drawn screens return "RAVO" and draw their own title.
  virtual std::u16string Caption() const { return u"RAVO"; }
  // Self-drawn screens paint; template dialogs show only their controls.
  virtual bool SelfDrawn() const { return true; }
  // False while the screen only waits for its own timer (the intro, the issuance's start): a
  // terminal then reads no input meanwhile.
  virtual bool TakesInput() const { return true; }

  virtual void OnInit() {}
  virtual void OnPaint(PaintTarget&) {}
  // Soft keys, menu items and buttons.
  virtual void OnCommand(int) {}
  // The platform's OK key (Enter, action) and cancel key (escape, back).
  virtual void OnOk() { EndDialog(DialogResult::kOk); }
  virtual void OnCancel() { EndDialog(DialogResult::kCancel); }
  virtual void OnTimer(int) {}
  // A tap anywhere on the screen outside its controls.
  virtual void OnTap() {}
  // A tap on a list; index -1 for empty space.
  virtual void OnListClick(int, int) {}
  // The keyboard highlight of a list moved to `index` (-1 for none): the item the OK key acts on.
  virtual void OnListSelect(int, int) {}

  void Attach(ScreenWindow* window) { window_ = window; }
  bool Attached() const { return window_ != nullptr; }
  ScreenWindow& Window() { return *window_; }

 protected:
  void EndDialog(DialogResult result) { window_->EndDialog(result); }

 private:
  std::string className_;
  ScreenWindow* window_ = nullptr;
};

}  // namespace ravo
