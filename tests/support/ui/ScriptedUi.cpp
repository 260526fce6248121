// SPDX-License-Identifier: Apache-2.0
#include "ScriptedUi.h"

#include "app/Profile.h"
#include "platform/Codepage.h"

namespace ravo::testing {

// UTF-8 form of UI text, used for event lines and ScriptError messages.
std::string Narrow(std::u16string_view text) {
  return Utf8FromWide(text);
}

// Creating an id again resets its text to empty. Only the first edit created takes the focus;
// later ones leave it where it is.
void ScriptedWindow::CreateEdit(const EditSpec& control) {
  edits_[control.id] = Edit{control, {}};
  if (focus_ == 0)
    focus_ = control.id;
}

// An unknown id yields an empty string, unlike SetEditText and Type, which throw.
std::u16string ScriptedWindow::EditText(int id) const {
  const auto it = edits_.find(id);
  return it == edits_.end() ? std::u16string() : it->second.text;
}

void ScriptedWindow::SetEditText(int id, std::u16string_view text) {
  const auto it = edits_.find(id);
  if (it == edits_.end())
    throw ScriptError("SetEditText on a field that was never created");
  // Goes through AcceptFieldInput from an empty text, so text the program sets meets the same
  // field rules as typed text; Type instead passes the field's current text.
  it->second.text = AcceptFieldInput(it->second.control, std::u16string(), text);
}

// Only lists keep a box here; moving any other id is ignored without error.
void ScriptedWindow::MoveControl(int id, const Rect& box) {
  if (auto it = lists_.find(id); it != lists_.end())
    it->second.control.box = box;
}

void ScriptedWindow::SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap> images) {
  const auto it = lists_.find(id);
  if (it == lists_.end())
    throw ScriptError("SetListItems on a list that was never created");
  it->second.items = std::move(items);
  it->second.images = std::move(images);
  // Clearing the source makes ImageOf use the new images; `fills` counts every fill, eager or
  // lazy, so a test can see whether a list was refilled.
  it->second.imageSource = nullptr;
  ++it->second.fills;
}

void ScriptedWindow::SetListItemsLazily(int id, std::vector<ListItem> items,
                                        ListImageSource images) {
  const auto it = lists_.find(id);
  if (it == lists_.end())
    throw ScriptError("SetListItemsLazily on a list that was never created");
  it->second.items = std::move(items);
  // Lazy fill drops the eager images, so ImageOf asks the source alone.
  it->second.images.clear();
  it->second.imageSource = std::move(images);
  ++it->second.fills;
}

// A negative image index means the item has none. A lazy source takes precedence; otherwise the
// index must fall inside images, so image 2 with two images gives nullopt.
std::optional<Bitmap> ScriptedWindow::List::ImageOf(std::size_t item) const {
  if (item >= items.size() || items[item].image < 0)
    return std::nullopt;
  const int image = items[item].image;
  if (imageSource)
    return imageSource(image);
  if (static_cast<std::size_t>(image) < images.size())
    return images[static_cast<std::size_t>(image)];
  return std::nullopt;
}

void ScriptedWindow::SetProgress(int id, int position) {
  progress_[id] = position;
  // progress_ keeps only each id's last position; the history keeps every position of every id in
  // call order, repeats included.
  progressHistory_.push_back(position);
}

void ScriptedWindow::EndDialog(DialogResult result) {
  // The first result wins; later EndDialog calls on the same window change nothing.
  if (!result_)
    result_ = result;
}

void ScriptedWindow::Type(int id, std::u16string_view text) {
  const auto it = edits_.find(id);
  if (it == edits_.end())
    throw ScriptError("typing into a field the screen does not have");
  it->second.text = AcceptFieldInput(it->second.control, it->second.text, text);
}

std::optional<int> ScriptedWindow::TimerPeriod(int id) const {
  const auto it = timers_.find(id);
  if (it == timers_.end())
    return std::nullopt;
  return it->second;
}

// Points into the window's map; the window is local to RunModal, so the pointer is valid only
// while that screen is open.
const ScriptedWindow::List* ScriptedWindow::FindList(int id) const {
  const auto it = lists_.find(id);
  return it == lists_.end() ? nullptr : &it->second;
}

std::optional<int> ScriptedWindow::Progress(int id) const {
  const auto it = progress_.find(id);
  if (it == progress_.end())
    return std::nullopt;
  return it->second;
}

// Steps queue in call order and RunModal consumes one per action; returning *this lets a test
// chain a whole script.
ScriptedUi& ScriptedUi::Do(std::string screenClass, Action action, std::string what) {
  steps_.push_back(
      Step{false, std::move(screenClass), std::move(action), std::move(what), MsgResult::kOk, {}});
  return *this;
}

ScriptedUi& ScriptedUi::Type(std::string screenClass, int fieldId, std::u16string text) {
  // The text is captured by copy, so it stays valid until the step runs.
  return Do(
      std::move(screenClass),
      [fieldId, text](Screen&, ScriptedWindow& w) { w.Type(fieldId, text); },
      "type into " + std::to_string(fieldId));
}

ScriptedUi& ScriptedUi::Command(std::string screenClass, int command) {
  return Do(
      std::move(screenClass), [command](Screen& s, ScriptedWindow&) { s.OnCommand(command); },
      "command " + std::to_string(command));
}

ScriptedUi& ScriptedUi::Ok(std::string screenClass) {
  return Do(
      std::move(screenClass), [](Screen& s, ScriptedWindow&) { s.OnOk(); }, "OK key");
}

ScriptedUi& ScriptedUi::Cancel(std::string screenClass) {
  return Do(
      std::move(screenClass), [](Screen& s, ScriptedWindow&) { s.OnCancel(); }, "cancel key");
}

ScriptedUi& ScriptedUi::Tap(std::string screenClass) {
  return Do(
      std::move(screenClass), [](Screen& s, ScriptedWindow&) { s.OnTap(); }, "tap");
}

ScriptedUi& ScriptedUi::Timer(std::string screenClass, int timerId) {
  return Do(
      std::move(screenClass),
      [timerId](Screen& s, ScriptedWindow& w) {
        // Firing a timer the screen has not started is a script error rather than a silent OnTimer
        // call.
        if (!w.TimerRunning(timerId)) {
          throw ScriptError("timer " + std::to_string(timerId) + " is not running on " +
                            s.ClassName());
        }
        s.OnTimer(timerId);
      },
      "timer " + std::to_string(timerId));
}

ScriptedUi& ScriptedUi::ListClick(std::string screenClass, int listId, int index) {
  return Do(
      std::move(screenClass),
      [listId, index](Screen& s, ScriptedWindow&) { s.OnListClick(listId, index); },
      "list click " + std::to_string(index));
}

ScriptedUi& ScriptedUi::ListSelect(std::string screenClass, int listId, int index) {
  return Do(
      std::move(screenClass),
      [listId, index](Screen& s, ScriptedWindow&) { s.OnListSelect(listId, index); },
      "list highlight " + std::to_string(index));
}

ScriptedUi& ScriptedUi::LeaveIdle(std::string screenClass) {
  return Do(
      std::move(screenClass),
      [this](Screen& s, ScriptedWindow&) {
        // Needs a positive innermost entry in idleSeconds_; throwing ScreensLocked then unwinds
        // every open RunModal. The lambda keeps `this`, so the ScriptedUi must outlive the step.
        if (idleSeconds_.empty() || idleSeconds_.back() <= 0)
          throw ScriptError("left idle on " + s.ClassName() + " but no idle lock is watching");
        throw ScreensLocked{};
      },
      "left idle");
}

bool ScriptedUi::CopyToClipboard(std::u16string_view text, int clearAfterMillis) {
  // With the clipboard switched off the copy fails and nothing is recorded.
  if (!clipboardAvailable_)
    return false;
  copied_.push_back(Copied{std::u16string(text), clearAfterMillis});
  return true;
}

void ScriptedUi::BeginBusy(std::u16string_view what) {
  events_.push_back("busy: " + Narrow(what));
}

// An empty `expected` accepts any message text; otherwise the text must match exactly.
ScriptedUi& ScriptedUi::Answer(MsgResult answer, std::u16string expected) {
  Step step;
  step.isAnswer = true;
  step.answer = answer;
  step.expected = std::move(expected);
  step.what = "answer";
  steps_.push_back(std::move(step));
  return *this;
}

DialogResult ScriptedUi::RunModal(Screen& screen) {
  ScriptedWindow window(screen);
  opened_.push_back(screen.ClassName());
  stack_.push_back(&window);
  // Pop undoes the stack push and detaches the screen on every exit, including ScriptError,
  // ScreensLocked and ProgramEnded thrown from nested screens.
  screen.Attach(&window);
  struct Pop {
    ScriptedUi& ui;
    Screen& screen;
    ~Pop() {
      ui.stack_.pop_back();
      screen.Attach(nullptr);
    }
  } pop{*this, screen};

  screen.OnInit();
  // Painted once after OnInit unless OnInit already ended the dialog; the drawn texts are
  // discarded here.
  if (!window.Ended())
    Paint(screen);
  while (!window.Ended()) {
    if (next_ >= steps_.size()) {
      throw ScriptError("script ran out while " + screen.ClassName() + " waits for the user");
    }
    Step& step = steps_[next_];
    if (step.isAnswer) {
      throw ScriptError("script answers a message box, but " + screen.ClassName() +
                        " waits for an action");
    }
    if (step.screenClass != screen.ClassName()) {
      throw ScriptError("script expects " + step.screenClass + " (" + step.what + ") but " +
                        screen.ClassName() + " is on top");
    }
    // next_ moves before the action runs, so nested RunModal or MessageBox calls made by the
    // action consume the steps that follow.
    ++next_;
    step.action(screen, window);
  }
  return window.Result();
}

// The message is recorded and the hook called before the script is checked, so even a failing
// check leaves it in messages_.
MsgResult ScriptedUi::MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) {
  messages_.push_back(ShownMessage{std::u16string(text), buttons, icon});
  events_.push_back("message: " + Narrow(text));
  if (hook_)
    hook_(messages_.back());
  if (next_ >= steps_.size()) {
    throw ScriptError("script ran out at the message \"" + Narrow(text) + "\"");
  }
  Step& step = steps_[next_];
  if (!step.isAnswer) {
    throw ScriptError("script expects " + step.screenClass + " (" + step.what +
                      ") but the message \"" + Narrow(text) + "\" is shown");
  }
  if (!step.expected.empty() && step.expected != text) {
    throw ScriptError("expected the message \"" + Narrow(step.expected) + "\" but \"" +
                      Narrow(text) + "\" is shown");
  }
  // Consumed before the button checks; a mismatch throws anyway and ends the run.
  ++next_;
  // An OK box accepts only kOk and a Yes/No box anything but kOk; other button sets are not
  // checked.
  if (buttons == MsgButtons::kOk && step.answer != MsgResult::kOk) {
    throw ScriptError("a Yes/No answer to an OK box \"" + Narrow(text) + "\"");
  }
  if (buttons == MsgButtons::kYesNo && step.answer == MsgResult::kOk) {
    throw ScriptError("an OK answer to a question \"" + Narrow(text) + "\"");
  }
  return step.answer;
}

void ScriptedUi::EndProgram(int status) {
  // Throwing unwinds every open modal loop at once; RunToEnd catches it.
  throw ProgramEnded{status};
}

// Gives the status when the program ended, or nullopt when the screen closed on its own; `result`
// is written only in the second case, and ScriptError passes through.
std::optional<int> ScriptedUi::RunToEnd(Screen& screen, DialogResult* result) {
  try {
    const DialogResult r = RunModal(screen);
    if (result != nullptr)
      *result = r;
    return std::nullopt;
  } catch (const ProgramEnded& e) {
    return e.status;
  }
}

std::vector<std::u16string> ScriptedUi::MessageTexts() const {
  std::vector<std::u16string> texts;
  for (const ShownMessage& m : messages_)
    texts.push_back(m.text);
  return texts;
}

std::vector<DrawnText> ScriptedUi::Paint(Screen& screen) const {
  // The soft key bar is taken off the height: a 240 by 320 screen with a 40-pixel bar paints into
  // 240 by 280.
  CapturePaintTarget target(Size{screen_.width, screen_.height - SoftKeyBarHeight(screen_)});
  screen.OnPaint(target);
  return target.Texts();
}

}  // namespace ravo::testing
