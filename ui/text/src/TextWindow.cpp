// SPDX-License-Identifier: Apache-2.0
#include "TextWindow.h"

#include <algorithm>
#include <iterator>

#include "platform/Codepage.h"
#include "textui/TextFrontEnd.h"

namespace ravo {

// Holds a screen's controls as plain data for the text front end: fields with their text and the
// focused id, buttons, lists, the soft-key menu and timers. Most changes end in Changed().
// Dispatch edits fields through Type, Erase and SetFocus. RunModal uses NextDue and FireDue to
// wait until the earliest timer, then fire it.
std::u16string_view TextWindow::Label(TextId id) const {
  return frontEnd_.Texts().Get(id);
}

void TextWindow::CreateEdit(const EditSpec& control) {
  edits_.push_back(Edit{control, {}});
  // The first field created takes the focus.
  if (focus_ == 0)
    focus_ = control.id;
  Changed();
}

std::u16string TextWindow::EditText(int id) const {
  const Edit* e = FindEdit(id);
  return e ? e->text : std::u16string();
}

void TextWindow::SetEditText(int id, std::u16string_view text) {
  if (Edit* e = FindEdit(id)) {
    // The old text is empty, so the new text is filtered as if typed into an empty field.
    e->text = AcceptFieldInput(e->control, std::u16string(), text);
    Changed();
  }
}

void TextWindow::SetFocus(int id) {
  // Where the next digits go is part of what the screen shows.
  if (FindEdit(id) && focus_ != id) {
    focus_ = id;
    Changed();
  }
}

void TextWindow::CreateButton(const ButtonSpec& control) {
  buttons_.push_back(control);
  Changed();
}

void TextWindow::CreateList(const ListSpec& control) {
  lists_.push_back(List{control, {}});
  Changed();
}

void TextWindow::SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap>) {
  for (List& l : lists_) {
    if (l.control.id == id)
      l.items = std::move(items);
  }
  Changed();
}

void TextWindow::SetSoftKeys(int menuId) {
  menu_ = FindMenu(menuId);
  Changed();
}

void TextWindow::SetTimer(int id, int millis) {
  // Setting an id that is already running restarts its period from now.
  timers_[id] = Timer{millis, SteadyClock::now() + std::chrono::milliseconds(millis)};
}

void TextWindow::UpdateNow() {
  dirty_ = true;
  Show();
}

void TextWindow::EndDialog(DialogResult result) {
  // The first result wins; later calls keep it.
  if (!result_)
    result_ = result;
}

std::optional<SteadyClock::time_point> TextWindow::NextDue() const {
  std::optional<SteadyClock::time_point> next;
  for (const auto& [id, t] : timers_) {
    // The earliest due time is returned. With no timers it returns nothing, and RunModal then only
    // reads.
    if (!next || t.due < *next)
      next = t.due;
  }
  return next;
}

bool TextWindow::FireDue() {
  const auto now = SteadyClock::now();
  for (auto& [id, t] : timers_) {
    // At most one timer fires per call, and RunModal loops for the rest. The next due time counts
    // from now, so a late wake fires once, not a burst.
    if (t.due <= now) {
      const int fired = id;
      t.due = now + std::chrono::milliseconds(t.millis);
      // The loop returns right after OnTimer, which may change timers_, so the map is not touched
      // after it.
      screen_.OnTimer(fired);
      return true;
    }
  }
  return false;
}

void TextWindow::Type(const std::string& digits) {
  Edit* e = FindEdit(focus_);
  if (e == nullptr)
    return;
  e->text = AcceptFieldInput(e->control, e->text, WideFromUtf8(digits));
  const auto it = std::find_if(edits_.begin(), edits_.end(),
                               [&](const Edit& x) { return x.control.id == focus_; });
  // Focus moves to the next field and wraps to the first. With fields 1 and 2, typing into 2 moves
  // the focus to 1.
  const auto next = std::next(it) == edits_.end() ? edits_.begin() : std::next(it);
  focus_ = next->control.id;
  Changed();
}

void TextWindow::Erase(bool all) {
  Edit* e = FindEdit(focus_);
  // Erasing an empty field does nothing and triggers no redraw.
  if (e == nullptr || e->text.empty())
    return;
  if (all)
    e->text.clear();
  else
    e->text.pop_back();
  Changed();
}

bool TextWindow::FocusMasked() const {
  const Edit* e = FindEdit(focus_);
  return e != nullptr && e->control.masked;
}

bool TextWindow::HasMaskedField() const {
  return std::any_of(edits_.begin(), edits_.end(), [](const Edit& e) { return e.control.masked; });
}

TextWindow::Edit* TextWindow::FindEdit(int id) {
  for (Edit& e : edits_) {
    if (e.control.id == id)
      return &e;
  }
  return nullptr;
}

const TextWindow::Edit* TextWindow::FindEdit(int id) const {
  for (const Edit& e : edits_) {
    if (e.control.id == id)
      return &e;
  }
  return nullptr;
}

}  // namespace ravo
