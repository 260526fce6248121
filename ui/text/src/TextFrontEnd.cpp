// SPDX-License-Identifier: Apache-2.0
#include "textui/TextFrontEnd.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "TerminalEcho.h"
#include "TextLines.h"
#include "TextWindow.h"
#include "app/Profile.h"
#include "app/Resources.h"

namespace ravo {

TextFrontEnd::TextFrontEnd(Size screen, int inputFd, std::FILE* output, const TextTable& texts)
    : screen_(screen),
      texts_(texts),
      inputFd_(inputFd),
      out_(output),
      inputIsTerminal_(isatty(inputFd) == 1),
      outputIsTerminal_(isatty(fileno(output)) == 1),
      echo_(std::make_unique<TerminalEcho>(inputFd)) {}

TextFrontEnd::~TextFrontEnd() = default;

DialogResult TextFrontEnd::RunModal(Screen& screen) {
  const Size client{screen_.width, screen_.height - SoftKeyBarHeight(screen_)};
  TextWindow window(*this, screen, client);
  stack_.push_back(&window);
  screen.Attach(&window);
  // The idle lock unwinds every screen at once; the one below is then not shown again.
  struct Leave {
    TextFrontEnd& frontEnd;
    Screen& screen;
    ~Leave() {
      // However the screen ends, the echo comes back; the next read hides it again if needed.
      frontEnd.echo_->Hide(false);
      frontEnd.stack_.pop_back();
      screen.Attach(nullptr);
      if (!frontEnd.stack_.empty())
        frontEnd.stack_.back()->ShowAgainLater();
    }
  } leave{*this, screen};
  screen.OnInit();
  if (!window.Ended())
    window.Show(true);
  while (!window.Ended()) {
    window.Show();
    const auto due = window.NextDue();
    const bool reads = screen.TakesInput() || !due;
    if (!reads) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*due - SteadyClock::now()).count();
      if (left > 0)
        ::usleep(static_cast<useconds_t>(std::min<long long>(left, 1000) * 1000));
      window.FireDue();
      continue;
    }
    ShowPrompt();
    long timeout = -1;
    if (due) {
      timeout = static_cast<long>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(*due - SteadyClock::now())
                 .count()));
    }
    std::string line;
    switch (ReadKey(line, timeout)) {
      case ReadResult::kTimeout:
        window.FireDue();
        break;
      case ReadResult::kEnd:
        // The end of the input is a confirmed quit: nothing more is written or answered.
        EndProgram(0);
        break;
      case ReadResult::kLine:
        screenRewritable_ = false;
        Dispatch(window, Trim(line));
        break;
    }
  }
  return window.Result();
}

std::optional<long> TextFrontEnd::IdleLeft() const {
  if (idleSeconds_ <= 0)
    return std::nullopt;
  const auto due = lastKey_ + std::chrono::seconds(idleSeconds_);
  return static_cast<long>(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(due - SteadyClock::now()).count()));
}

bool TextFrontEnd::PinFocused() const {
  return !stack_.empty() && stack_.back()->FocusMasked();
}

bool TextFrontEnd::PinOnScreen() const {
  return !stack_.empty() && stack_.back()->HasMaskedField();
}

TextFrontEnd::ReadResult TextFrontEnd::ReadKey(std::string& line, long timeoutMillis) {
  // Set before every read, since the focus moves with what was typed; a box over the PIN screen
  // keeps it off, as a PIN typed there by mistake is still a PIN.
  echo_->Hide(PinFocused());
  const std::optional<long> idle = IdleLeft();
  const bool idleFirst = idle && (timeoutMillis < 0 || *idle < timeoutMillis);
  const ReadResult result = ReadLine(line, idleFirst ? *idle : timeoutMillis);
  if (result == ReadResult::kTimeout && idleFirst)
    throw ScreensLocked{};
  if (result == ReadResult::kLine) {
    lastKey_ = SteadyClock::now();
    promptShown_ = false;
    if (!inputIsTerminal_)
      std::fputs("\n", out_);
  }
  return result;
}

void TextFrontEnd::WatchIdle(int seconds) {
  idleSeconds_ = std::max(0, seconds);
  lastKey_ = SteadyClock::now();
}

void TextFrontEnd::BeginBusy(std::u16string_view what) {
  Print({Utf8(what)});
}

void TextFrontEnd::EndProgram(int status) {
  // std::exit unwinds nothing: the echo is put back here.
  echo_->Hide(false);
  if (promptShown_)
    std::fputs("\n", out_);
  std::fflush(out_);
  std::exit(status);
}

bool TextFrontEnd::CreateCommandBar(int, int menuId) {
  return FindMenu(menuId) != nullptr;
}

int TextFrontEnd::RunApplication(MainFrameWindow& frame, MainViewWindow& view) {
  if (frame.OnCreate(*this) != 0)
    return 1;
  view.OnInitialUpdate();
  return 0;
}

}  // namespace ravo
