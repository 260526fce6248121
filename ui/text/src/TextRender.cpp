// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "TextLines.h"
#include "TextWindow.h"
#include "app/Capture.h"
#include "textui/TextFrontEnd.h"

namespace ravo {

// Builds a screen's text and writes it out. Render lays out the caption, the lines the screen
// paints into a capture target, list items, fields, buttons and soft keys. Show compares the
// result with printed_ and prints the whole screen only when more than the countdown line changed.
// When only that line changed, it asks the front end to rewrite it in place. Print, RewriteLine
// and ShowPrompt track the prompt and how many lines stand above the cursor, so a rewrite knows
// how far up to move.
void TextWindow::Show(bool force) {
  if (!dirty_ && !force)
    return;
  // reprint_ comes from ShowAgainLater. After a screen above closes, this one prints in full even
  // if its lines did not change.
  force = force || reprint_;
  dirty_ = false;
  reprint_ = false;
  std::vector<std::string> lines;
  std::optional<std::size_t> ticking;
  Render(lines, ticking);
  // If nothing changed, nothing is written.
  if (!force && lines == printed_)
    return;
  if (!force && SameBut(lines, ticking) && ticking) {
    // Only the countdown moved: rewrite it where it stands on a terminal, else stay quiet.
    if (frontEnd_.RewriteLine(*ticking, lines[*ticking]))
      printed_ = lines;
    return;
  }
  printed_ = lines;
  // This is kept so that SameBut accepts a rewrite only when the ticking line is at the same index
  // as last time.
  tickingLine_ = ticking;
  frontEnd_.Print(lines);
}

void TextWindow::ShowAgainLater() {
  dirty_ = true;
  reprint_ = true;
}

bool TextWindow::SameBut(const std::vector<std::string>& lines,
                         std::optional<std::size_t> ticking) const {
  // The line count and the ticking index must both match the last print, and only the ticking line
  // may differ.
  if (!ticking || lines.size() != printed_.size() || tickingLine_ != ticking)
    return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != *ticking && lines[i] != printed_[i])
      return false;
  }
  return true;
}

void TextWindow::Render(std::vector<std::string>& lines, std::optional<std::size_t>& ticking) {
  lines.push_back("=== " + Utf8(screen_.Caption()) + " ===");
  if (screen_.SelfDrawn()) {
    CapturePaintTarget capture(client_);
    screen_.OnPaint(capture);
    for (const DrawnText& t : capture.Texts()) {
      // The ticking index is the first line of that text, taken before AppendLines adds it.
      if (t.role == TextRole::kTicking)
        ticking = lines.size();
      AppendLines(lines, t.text);
    }
  }
  for (const List& l : lists_) {
    for (std::size_t i = 0; i < l.items.size(); ++i)
      lines.push_back(ItemLine(l, static_cast<int>(i)));
  }
  for (const Edit& e : edits_) {
    // A masked field shows one star per character, so "1234" is shown as "****".
    std::string shown = e.control.masked ? std::string(e.text.size(), '*') : Utf8(e.text);
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap in "[" + std::string.
    std::string line = "[";
    line.append(std::to_string(e.control.id)).append("] ").append(shown);
    // The focused field is marked, as in "[3] 12 <".
    lines.push_back(line.append(e.control.id == focus_ ? " <" : ""));
  }
  std::string buttons;
  for (const ButtonSpec& b : buttons_) {
    // Buttons share one line, as in "[A] (1) [B] (2)".
    buttons.append(buttons.empty() ? "[" : " [").append(Utf8(b.label)).append("] (");
    buttons.append(std::to_string(b.id)).append(")");
  }
  if (!buttons.empty())
    lines.push_back(buttons);
  if (menu_ != nullptr) {
    // Each key and menu item with the id that runs it, for keyboards without Korean input.
    std::string keys = "[";
    keys.append(Utf8(Label(menu_->left.label))).append("]");
    if (menu_->left.command != 0)
      keys.append(" (").append(std::to_string(menu_->left.command)).append(")");
    if (menu_->right) {
      keys.append(" [").append(Utf8(Label(menu_->right->label)));
      // A right key with a popup lists its items inline with their ids and skips separators. The
      // key itself then shows no id.
      if (!menu_->right->popup.empty()) {
        keys += ":";
        bool first = true;
        for (const MenuEntry& m : menu_->right->popup) {
          if (m.command == 0)
            continue;
          keys.append(first ? " " : " | ").append(LabelWithId(Label(m.label), m.command));
          first = false;
        }
      }
      keys += "]";
      if (menu_->right->popup.empty() && menu_->right->command != 0)
        keys.append(" (").append(std::to_string(menu_->right->command)).append(")");
    }
    lines.push_back(keys);
  }
}

std::string TextWindow::ItemLine(const List& list, int index) {
  // Items already numbered by the screen keep their own text; others get a position.
  const std::string text = Utf8(list.items[static_cast<std::size_t>(index)].text);
  std::string number = std::to_string(index + 1);
  number.append(". ");
  // rfind at position 0 tests the start. For index 1, "2. X" is kept as it is, while "X" becomes
  // "2. X".
  return text.rfind(number, 0) == 0 ? text : number.append(text);
}

std::vector<std::string> TextWindow::MenuLines() const {
  std::vector<std::string> lines;
  if (menu_ == nullptr || !menu_->right)
    return lines;
  for (const MenuEntry& m : menu_->right->popup) {
    // Separators (command 0) print as dashes.
    lines.push_back(m.command == 0
                        ? std::string("  ----")
                        : std::string("  ").append(LabelWithId(Label(m.label), m.command)));
  }
  return lines;
}

void TextFrontEnd::Print(const std::vector<std::string>& lines) {
  // A prompt still waiting for input is ended first, so the screen starts on a fresh line.
  if (promptShown_) {
    std::fputs("\n", out_);
    promptShown_ = false;
  }
  for (const std::string& l : lines) {
    std::fputs(Visible(l).c_str(), out_);
    std::fputs("\n", out_);
  }
  std::fflush(out_);
  linesSinceScreen_ = lines.size();
  screenRewritable_ = true;
}

bool TextFrontEnd::RewriteLine(std::size_t lineIndex, const std::string& text) {
  if (!outputIsTerminal_ || !screenRewritable_ || lineIndex >= linesSinceScreen_)
    return false;
  // The cursor stands on the prompt line right below the screen.
  const std::size_t up = linesSinceScreen_ - lineIndex;
  // ESC 7 saves the cursor, CSI n A moves it up n lines, \r goes to column 0, CSI 2K clears the
  // line and ESC 8 restores the cursor.
  std::fprintf(out_, "\0337\033[%zuA\r\033[2K%s\0338", up, Visible(text).c_str());
  std::fflush(out_);
  return true;
}

void TextFrontEnd::ShowPrompt() {
  // The prompt is printed once per read. ReadKey and Print clear promptShown_ so that the next
  // read shows it again.
  if (promptShown_)
    return;
  std::fputs("> ", out_);
  std::fflush(out_);
  promptShown_ = true;
}

}  // namespace ravo
