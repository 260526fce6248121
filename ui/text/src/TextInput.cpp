// SPDX-License-Identifier: Apache-2.0
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "TextLines.h"
#include "TextWindow.h"
#include "platform/Codepage.h"
#include "textui/TextFrontEnd.h"

namespace ravo {

// Turns one typed line into an action for the text front end. ReadLine collects bytes from the
// input fd in pending_ and hands out one line per call, waiting with poll until a deadline.
// Dispatch then tries, in this order: esc, an empty line, clear or bs, opening the right key's
// menu, a command by label or id, digits for the focused field and a list position. If nothing
// matches, it prints a complaint that lists what would work. Names, CommandFor, ListTap, OpensMenu
// and Offers read the window's menu_, buttons_ and lists_; labels are matched without regard to
// case.
bool TextWindow::Names(const std::string& line, std::u16string_view label) {
  // "copy" runs "Copy": nobody should have to match the case of a label.
  return Lower(line) == Lower(Utf8(label));
}

// Labels are tried first: the left key, then the right key only when it has no popup (Dispatch has
// already opened its menu by that label), then popup entries that have a command, then buttons.
std::optional<int> TextWindow::CommandFor(const std::string& line, bool buttonIdsToo) const {
  if (menu_ != nullptr) {
    if (Names(line, Label(menu_->left.label)))
      return menu_->left.command;
    if (menu_->right && menu_->right->popup.empty() && Names(line, Label(menu_->right->label))) {
      return menu_->right->command;
    }
    if (menu_->right) {
      for (const MenuEntry& m : menu_->right->popup) {
        if (m.command != 0 && Names(line, Label(m.label)))
          return m.command;
      }
    }
  }
  for (const ButtonSpec& b : buttons_) {
    if (Names(line, b.label))
      return b.id;
  }
  // An id longer than nine digits is never one; any nine digits fit in an int for atoi.
  if (!AllDigits(line) || line.size() > 9)
    return std::nullopt;
  const int id = std::atoi(line.c_str());
  // Inert keys and menu separators have id 0, so "0" or "000" runs nothing.
  if (id == 0)
    return std::nullopt;
  // The ids printed beside soft keys and menu items: five digits, never a whole PIN.
  if (menu_ != nullptr) {
    if (menu_->left.command == id)
      return id;
    if (menu_->right) {
      if (menu_->right->command == id)
        return id;
      for (const MenuEntry& m : menu_->right->popup) {
        if (m.command == id)
          return id;
      }
    }
  }
  // On screens with fields, Dispatch passes false, so a button's number is typed into the field
  // rather than pressing the button.
  if (!buttonIdsToo)
    return std::nullopt;
  for (const ButtonSpec& b : buttons_) {
    if (b.id == id)
      return id;
  }
  return std::nullopt;
}

std::optional<TextWindow::ListPick> TextWindow::ListTap(const std::string& line) const {
  // Only the first list takes taps, and positions count from 1. On a five-item list, "3" gives
  // index 2, while "0" or "6" gives nothing.
  if (lists_.empty() || !AllDigits(line) || line.size() > 6)
    return std::nullopt;
  const int n = std::atoi(line.c_str());
  const List& list = lists_.front();
  if (n < 1 || n > static_cast<int>(list.items.size()))
    return std::nullopt;
  return ListPick{list.control.id, n - 1, list.control.mode == ListMode::kRows,
                  ItemLine(list, n - 1)};
}

bool TextWindow::OpensMenu(const std::string& line) const {
  return menu_ != nullptr && menu_->right && !menu_->right->popup.empty() &&
         Names(line, Label(menu_->right->label));
}

// Lists keys, menu items and buttons in the order CommandFor checks them, each as "label (id)"
// unless its id is 0.
std::string TextWindow::Offers() const {
  std::string s;
  auto add = [&](std::u16string_view label, int id) {
    if (!s.empty())
      s += ", ";
    s += LabelWithId(label, id);
  };
  if (menu_ != nullptr) {
    add(Label(menu_->left.label), menu_->left.command);
    if (menu_->right) {
      if (menu_->right->popup.empty())
        add(Label(menu_->right->label), menu_->right->command);
      for (const MenuEntry& m : menu_->right->popup) {
        if (m.command != 0)
          add(Label(m.label), m.command);
      }
    }
  }
  for (const ButtonSpec& b : buttons_)
    add(b.label, b.id);
  return s;
}

// pending_ keeps the bytes after the last newline, so lines typed ahead or piped in together come
// out one per call without another read.
TextFrontEnd::ReadResult TextFrontEnd::ReadLine(std::string& line, long timeoutMillis) {
  // With a negative timeout the deadline goes unused and poll waits without limit.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(0L, timeoutMillis));
  for (;;) {
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return ReadResult::kLine;
    }
    // After the input ends, a last line without a newline is still returned once; the next call
    // gives kEnd.
    if (inputClosed_) {
      if (pending_.empty())
        return ReadResult::kEnd;
      line.swap(pending_);
      pending_.clear();
      return ReadResult::kLine;
    }
    int wait = -1;
    if (timeoutMillis >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
              .count();
      if (left <= 0)
        return ReadResult::kTimeout;
      // Each poll waits at most one minute, then the loop works out what is left. A 90 s timeout
      // polls for 60 s, then for 30 s.
      wait = static_cast<int>(std::min<long long>(left, 1000 * 60));
    }
    pollfd p{inputFd_, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    // A signal interrupting poll retries. Any other poll error ends the input.
    if (r < 0) {
      if (errno == EINTR)
        continue;
      inputClosed_ = true;
      continue;
    }
    if (r == 0)
      continue;
    char buffer[4096];
    // A read of zero bytes is end of input, as is any error other than EINTR.
    const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      inputClosed_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void TextFrontEnd::Dispatch(TextWindow& window, const std::string& line) {
  Screen& screen = window.GetScreen();
  const std::string lower = Lower(line);
  if (lower == "esc") {
    screen.OnCancel();
    return;
  }
  // RunModal has trimmed the line, so a line of only spaces is also the OK key.
  if (line.empty()) {
    screen.OnOk();
    return;
  }
  // "clear" and "bs" edit only on screens with fields. Elsewhere they fall through and can match a
  // label.
  if (window.HasEdits() && (lower == "clear" || lower == "bs")) {
    window.Erase(lower == "clear");
    return;
  }
  if (window.OpensMenu(line)) {
    Print(window.MenuLines());
    return;
  }
  // Commands come before typing, so a soft-key id wins over the same digits going into a field.
  if (const auto command = window.CommandFor(line, !window.HasEdits())) {
    screen.OnCommand(*command);
    return;
  }
  // Digits that are no command go to the focused field, and focus then moves to the next field.
  if (window.HasEdits() && AllDigits(line)) {
    window.Type(line);
    return;
  }
  if (!window.HasEdits()) {
    // List positions apply only on screens without fields, since digits there are typed.
    if (const auto pick = window.ListTap(line)) {
      // A row list gets OnListSelect, then OnListClick. An icon list gets only the click.
      if (pick->selects) {
        // A row list picks the item for the OK key, as the highlight does in the window.
        Print({Utf8(Texts().Format(TextId::kSelectedRow, {WideFromUtf8(pick->line)}))});
        screen.OnListSelect(pick->listId, pick->index);
      }
      screen.OnListClick(pick->listId, pick->index);
      return;
    }
  }
  const std::string offers = window.Offers();
  std::string help = offers.empty() ? "Enter, esc" : offers + ", Enter, esc";
  if (window.HasEdits())
    help += ", clear, bs";
  // A PIN with a slip of the finger in it is still a PIN.
  Print({Complaint(window.HasMaskedField() ? nullptr : &line, help)});
}

}  // namespace ravo
