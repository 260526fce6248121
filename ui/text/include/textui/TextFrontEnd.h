// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FrontEnd.h"

namespace ravo {

class TerminalEcho;
class TextWindow;

// The same screens as text: UTF-8 on the output, one action per line on the input.
//
// Conventions: a prompt "> " at the start of a line before each line is read; a label of a soft
// key, menu item or button runs it, and so does the id printed beside it (on screens with fields
// only the ids of soft keys and menu items, since other digits are typed); on screens with fields
// a line of digits is typed into the focused field, then focus moves on, "clear" empties the
// focused field and "bs" deletes its last character; an empty line is the OK key, "esc" the cancel
// key; on an icon list a position number taps that item, on a row list it selects the item (and
// says which) for the OK key to act on; in a message box "ok" or an empty line presses OK and
// "yes"/"no" (or the shown 예/아니요, Yes/No) answer a question. Labels match in any case. The end
// of the input ends the program as a confirmed quit does. Timers keep running while it waits; so
// does the idle lock, counted from the last line read.
//
// A PIN never shows: while a masked field has focus (and in a box over such a screen) the input
// terminal's echo is off, and a line typed on a screen with a masked field, or into a box over
// one, is never printed back, not even in the "?" answer to a line that means nothing. Every
// printed line has its control characters made visible as "?" (see Visible in TextLines.h).
class TextFrontEnd : public FrontEnd {
 public:
  TextFrontEnd(Size screen, int inputFd, std::FILE* output, const TextTable& texts);
  ~TextFrontEnd() override;

  DialogResult RunModal(Screen& screen) override;
  MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) override;
  const TextTable& Texts() const override { return texts_; }
  Size ScreenSize() const override { return screen_; }
  [[noreturn]] void EndProgram(int status) override;
  bool CreateCommandBar(int barId, int menuId) override;
  int RunApplication(MainFrameWindow& frame, MainViewWindow& view) override;
  void WatchIdle(int seconds) override;
  void BeginBusy(std::u16string_view what) override;

  // Called by a window when it has something new to show.
  void Print(const std::vector<std::string>& lines);
  // Rewrites one line of the last screen in place on a terminal; false when it cannot.
  bool RewriteLine(std::size_t lineIndex, const std::string& text);
  bool Interactive() const { return outputIsTerminal_; }

 private:
  enum class ReadResult { kLine, kTimeout, kEnd };
  ReadResult ReadLine(std::string& line, long timeoutMillis);
  // Milliseconds until the idle lock is due, or nothing while it is not watching.
  std::optional<long> IdleLeft() const;
  // Reads the next line for a screen or a box, firing nothing: kTimeout when `timeoutMillis`
  // passed first; throws ScreensLocked when the idle lock came due first.
  ReadResult ReadKey(std::string& line, long timeoutMillis);
  void ShowPrompt();
  void Dispatch(TextWindow& window, const std::string& line);
  // The screen on top takes a PIN: its field with focus is masked.
  bool PinFocused() const;
  // What the user types now may be a PIN: a masked field is on the screen on top.
  bool PinOnScreen() const;

  Size screen_;
  const TextTable& texts_;
  int inputFd_;
  std::FILE* out_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  std::unique_ptr<TerminalEcho> echo_;
  std::string pending_;
  bool inputClosed_ = false;
  bool promptShown_ = false;
  // Lines printed since the last full screen, with the prompt line, for in-place rewrites.
  std::size_t linesSinceScreen_ = 0;
  bool screenRewritable_ = false;
  std::vector<TextWindow*> stack_;
  int idleSeconds_ = 0;
  std::chrono::steady_clock::time_point lastKey_;
};

}  // namespace ravo
