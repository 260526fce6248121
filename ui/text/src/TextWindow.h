// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Resources.h"
#include "app/Screen.h"

namespace ravo {

class TextFrontEnd;

using SteadyClock = std::chrono::steady_clock;

// One running screen as text: its controls and timers (here), how it is printed (TextRender.cpp)
// and how a line of input maps onto it (TextInput.cpp).
class TextWindow : public ScreenWindow {
 public:
  TextWindow(TextFrontEnd& frontEnd, Screen& screen, Size client)
      : frontEnd_(frontEnd), screen_(screen), client_(client) {}

  struct Edit {
    EditSpec control;
    std::u16string text;
  };
  struct List {
    ListSpec control;
    std::vector<ListItem> items;
  };
  struct Timer {
    int millis;
    SteadyClock::time_point due;
  };

  void CreateEdit(const EditSpec& control) override;
  std::u16string EditText(int id) const override;
  void SetEditText(int id, std::u16string_view text) override;
  void SetFocus(int id) override;
  void CreateButton(const ButtonSpec& control) override;
  void CreateList(const ListSpec& control) override;
  void MoveControl(int, const Rect&) override {}
  void SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap>) override;
  void CreateProgress(const ProgressSpec&) override {}
  void SetProgress(int, int) override {}
  void SetSoftKeys(int menuId) override;
  void SetTimer(int id, int millis) override;
  void KillTimer(int id) override { timers_.erase(id); }
  void Invalidate() override { dirty_ = true; }
  void InvalidateRect(const Rect&) override { dirty_ = true; }
  void UpdateNow() override;
  void EndDialog(DialogResult result) override;

  bool Ended() const { return result_.has_value(); }
  DialogResult Result() const { return *result_; }
  Screen& GetScreen() { return screen_; }

  // Prints the screen when what it shows has changed since the last print.
  void Show(bool force = false);
  // The screen is on top again: it is printed whole before it next waits for the user (not at
  // once, since it may open another screen first).
  void ShowAgainLater();

  // The next timer due, if any.
  std::optional<SteadyClock::time_point> NextDue() const;
  // Fires every timer that is due; true when one fired.
  bool FireDue();

  bool HasEdits() const { return !edits_.empty(); }
  // The next line typed goes into a masked field (a PIN).
  bool FocusMasked() const;
  // Some field here is masked: no line typed on this screen is ever printed back.
  bool HasMaskedField() const;
  // Types digits into the focused field, then moves the focus to the next field.
  void Type(const std::string& digits);
  // Empties the focused field, or deletes its last character; the focus stays.
  void Erase(bool all);
  // A label or id the screen offers: the command it runs. Button ids count only with
  // `buttonIdsToo` (on screens with fields their digits are typed).
  std::optional<int> CommandFor(const std::string& line, bool buttonIdsToo) const;
  // A position number on a list: the item, and whether the list selects rather than opens it.
  struct ListPick {
    int listId;
    int index;
    bool selects;
    std::string line;  // the item as printed
  };
  std::optional<ListPick> ListTap(const std::string& line) const;
  bool OpensMenu(const std::string& line) const;
  // A soft key's or menu item's label in the user's language.
  std::u16string_view Label(TextId id) const;
  std::vector<std::string> MenuLines() const;
  std::string Offers() const;

 private:
  void Changed() { dirty_ = true; }
  // True when `line` is `label`, in any case.
  static bool Names(const std::string& line, std::u16string_view label);
  static std::string ItemLine(const List& list, int index);
  Edit* FindEdit(int id);
  const Edit* FindEdit(int id) const;
  bool SameBut(const std::vector<std::string>& lines, std::optional<std::size_t> ticking) const;
  void Render(std::vector<std::string>& lines, std::optional<std::size_t>& ticking);

  TextFrontEnd& frontEnd_;
  Screen& screen_;
  Size client_;
  std::vector<Edit> edits_;
  std::vector<ButtonSpec> buttons_;
  std::vector<List> lists_;
  const MenuResource* menu_ = nullptr;
  std::map<int, Timer> timers_;
  int focus_ = 0;
  bool dirty_ = true;
  bool reprint_ = false;
  std::vector<std::string> printed_;
  std::optional<std::size_t> tickingLine_;
  std::optional<DialogResult> result_;
};

}  // namespace ravo
