// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Capture.h"
#include "app/Resources.h"
#include "app/Ui.h"

namespace ravo::testing {

// Thrown where the program would end at once.
struct ProgramEnded {
  int status;
};

// Thrown when a screen waits for an action or an answer the script does not have.
class ScriptError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct ShownMessage {
  std::u16string text;
  MsgButtons buttons;
  MsgIcon icon;
};

// A screen's window as the test sees it: its fields, lists, timers and soft keys.
class ScriptedWindow : public ScreenWindow {
 public:
  struct Edit {
    EditSpec control;
    std::u16string text;
  };
  struct List {
    ListSpec control;
    std::vector<ListItem> items;
    std::vector<Bitmap> images;
    // Set by SetListItemsLazily instead of images; nothing is asked of it until ImageOf.
    ListImageSource imageSource;
    // How many times the items were set.
    int fills = 0;

    // The picture item `item` shows, made as a drawing front end makes it; nothing for none.
    std::optional<Bitmap> ImageOf(std::size_t item) const;
  };

  explicit ScriptedWindow(Screen& screen) : screen_(screen) {}

  void CreateEdit(const EditSpec& control) override;
  std::u16string EditText(int id) const override;
  void SetEditText(int id, std::u16string_view text) override;
  void SetFocus(int id) override { focus_ = id; }
  void CreateButton(const ButtonSpec& control) override { buttons_.push_back(control); }
  void CreateList(const ListSpec& control) override {
    lists_[control.id] = List{control, {}, {}, {}, 0};
  }
  void MoveControl(int id, const Rect& box) override;
  void SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap> images) override;
  void SetListItemsLazily(int id, std::vector<ListItem> items, ListImageSource images) override;
  void CreateProgress(const ProgressSpec& control) override { progress_[control.id] = 0; }
  void SetProgress(int id, int position) override;
  void SetSoftKeys(int menuId) override { menuId_ = menuId; }
  void SetTimer(int id, int millis) override { timers_[id] = millis; }
  void KillTimer(int id) override { timers_.erase(id); }
  void Invalidate() override { ++invalidations_; }
  void InvalidateRect(const Rect&) override { ++invalidations_; }
  void UpdateNow() override { ++updates_; }
  void EndDialog(DialogResult result) override;

  // Keys `text` into a field as the user would: the field's own limits apply.
  void Type(int id, std::u16string_view text);

  Screen& GetScreen() { return screen_; }
  bool Ended() const { return result_.has_value(); }
  DialogResult Result() const { return *result_; }
  int Focus() const { return focus_; }
  int MenuId() const { return menuId_; }
  bool TimerRunning(int id) const { return timers_.count(id) != 0; }
  std::optional<int> TimerPeriod(int id) const;
  const std::map<int, Edit>& Edits() const { return edits_; }
  const List* FindList(int id) const;
  const std::vector<ButtonSpec>& Buttons() const { return buttons_; }
  std::optional<int> Progress(int id) const;
  // Every position the progress bar was set to, in order.
  const std::vector<int>& ProgressHistory() const { return progressHistory_; }
  int Invalidations() const { return invalidations_; }
  int Updates() const { return updates_; }

 private:
  Screen& screen_;
  std::map<int, Edit> edits_;
  std::vector<ButtonSpec> buttons_;
  std::map<int, List> lists_;
  std::map<int, int> progress_;
  std::vector<int> progressHistory_;
  std::map<int, int> timers_;
  int focus_ = 0;
  int menuId_ = 0;
  int invalidations_ = 0;
  int updates_ = 0;
  std::optional<DialogResult> result_;
};

// A front end that plays a script: each step is an action on the screen on top (checked by
// class name) or an answer to a message box. It records every message and every screen opened.
class ScriptedUi : public Ui {
 public:
  using Action = std::function<void(Screen&, ScriptedWindow&)>;
  // Called with each message as it is shown, before the answer is taken.
  using MessageHook = std::function<void(const ShownMessage&)>;

  explicit ScriptedUi(Size screen = Size{240, 320}) : screen_(screen) {}

  // Script steps.
  ScriptedUi& Do(std::string screenClass, Action action, std::string what = "action");
  ScriptedUi& Type(std::string screenClass, int fieldId, std::u16string text);
  ScriptedUi& Command(std::string screenClass, int command);
  ScriptedUi& Ok(std::string screenClass);
  ScriptedUi& Cancel(std::string screenClass);
  ScriptedUi& Tap(std::string screenClass);
  // Fires a timer the screen has running (a script error when it has not).
  ScriptedUi& Timer(std::string screenClass, int timerId);
  ScriptedUi& ListClick(std::string screenClass, int listId, int index);
  // Moves the keyboard's highlight on a list.
  ScriptedUi& ListSelect(std::string screenClass, int listId, int index);
  // The user leaves the token alone until the idle lock comes due (a script error when nothing
  // watches): every screen unwinds with ScreensLocked.
  ScriptedUi& LeaveIdle(std::string screenClass);
  // Answers the next message box; with `expected`, checks its text too.
  ScriptedUi& Answer(MsgResult answer, std::u16string expected = {});

  DialogResult RunModal(Screen& screen) override;
  MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) override;
  Size ScreenSize() const override { return screen_; }
  const TextTable& Texts() const override { return *texts_; }
  // The language the screens speak; Korean unless set.
  void SetTexts(const TextTable& texts) { texts_ = &texts; }
  [[noreturn]] void EndProgram(int status) override;
  void WatchIdle(int seconds) override { idleSeconds_.push_back(seconds); }
  bool CopyToClipboard(std::u16string_view text, int clearAfterMillis) override;
  void BeginBusy(std::u16string_view what) override;
  void EndBusy() override { events_.push_back("end busy"); }

  // Every WatchIdle in order; the last one is in force.
  const std::vector<int>& IdleWatches() const { return idleSeconds_; }
  // What was copied and for how long; nothing with `clipboard` false (a front end without one).
  struct Copied {
    std::u16string text;
    int clearAfterMillis;
  };
  const std::vector<Copied>& Clipboard() const { return copied_; }
  void SetClipboardAvailable(bool available) { clipboardAvailable_ = available; }
  // "busy: <text>", "end busy", "message: <text>" in the order they happened.
  const std::vector<std::string>& Events() const { return events_; }

  // Runs a screen and reports how the program ended: its exit status, or nothing when the screen
  // returned instead (with its result in *result).
  std::optional<int> RunToEnd(Screen& screen, DialogResult* result = nullptr);

  void SetMessageHook(MessageHook hook) { hook_ = std::move(hook); }

  const std::vector<ShownMessage>& Messages() const { return messages_; }
  std::vector<std::u16string> MessageTexts() const;
  const std::vector<std::string>& Opened() const { return opened_; }
  // Steps are kept once played, so what is left is counted from the next one.
  bool ScriptDone() const { return next_ >= steps_.size(); }
  std::size_t StepsLeft() const { return steps_.size() - next_; }
  // The window of the screen on top, while one runs.
  ScriptedWindow* Top() { return stack_.empty() ? nullptr : stack_.back(); }

  // Paints a screen into a capture and returns its texts in drawing order.
  std::vector<DrawnText> Paint(Screen& screen) const;

 private:
  struct Step {
    bool isAnswer = false;
    std::string screenClass;
    Action action;
    std::string what;
    MsgResult answer = MsgResult::kOk;
    std::u16string expected;
  };

  Size screen_;
  const TextTable* texts_ = &KoreanTexts();
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<ShownMessage> messages_;
  std::vector<std::string> opened_;
  std::vector<ScriptedWindow*> stack_;
  MessageHook hook_;
  std::vector<int> idleSeconds_;
  std::vector<Copied> copied_;
  bool clipboardAvailable_ = true;
  std::vector<std::string> events_;
};

// Everything a message text holds, for failure output.
std::string Narrow(std::u16string_view text);

}  // namespace ravo::testing
