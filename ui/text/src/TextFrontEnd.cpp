#include "textui/TextFrontEnd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

#include "app/Capture.h"
#include "app/Profile.h"
#include "app/Resources.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string Utf8(std::u16string_view text) {
  return Utf8FromWide(text);
}

// Splits at "\n"; an empty text gives no line.
void AppendLines(std::vector<std::string>& out, std::u16string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find(u'\n', start);
    const auto part = text.substr(start, nl == std::u16string_view::npos ? nl : nl - start);
    out.push_back(Utf8(part));
    if (nl == std::u16string_view::npos)
      break;
    start = nl + 1;
  }
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One running screen as text.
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

  void CreateEdit(const EditSpec& control) override {
    edits_.push_back(Edit{control, {}});
    if (focus_ == 0)
      focus_ = control.id;
    Changed();
  }
  std::u16string EditText(int id) const override {
    const Edit* e = FindEdit(id);
    return e ? e->text : std::u16string();
  }
  void SetEditText(int id, std::u16string_view text) override {
    if (Edit* e = FindEdit(id)) {
      e->text = AcceptFieldInput(e->control, std::u16string(), text);
      Changed();
    }
  }
  void SetFocus(int id) override {
    // Where the next digits go is part of what the screen shows.
    if (FindEdit(id) && focus_ != id) {
      focus_ = id;
      Changed();
    }
  }
  void CreateButton(const ButtonSpec& control) override {
    buttons_.push_back(control);
    Changed();
  }
  void CreateList(const ListSpec& control) override {
    lists_.push_back(List{control, {}});
    Changed();
  }
  void MoveControl(int, const Rect&) override {}
  void SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap>) override {
    for (List& l : lists_) {
      if (l.control.id == id)
        l.items = std::move(items);
    }
    Changed();
  }
  void CreateProgress(const ProgressSpec&) override {}
  void SetProgress(int, int) override {}
  void SetSoftKeys(int menuId) override {
    menu_ = FindMenu(menuId);
    Changed();
  }
  void SetTimer(int id, int millis) override {
    timers_[id] = Timer{millis, SteadyClock::now() + std::chrono::milliseconds(millis)};
  }
  void KillTimer(int id) override { timers_.erase(id); }
  void Invalidate() override { dirty_ = true; }
  void InvalidateRect(const Rect&) override { dirty_ = true; }
  void UpdateNow() override {
    dirty_ = true;
    Show();
  }
  void EndDialog(DialogResult result) override {
    if (!result_)
      result_ = result;
  }

  bool Ended() const { return result_.has_value(); }
  DialogResult Result() const { return *result_; }
  Screen& GetScreen() { return screen_; }

  // Prints the screen when what it shows has changed since the last print.
  void Show(bool force = false) {
    if (!dirty_ && !force)
      return;
    force = force || reprint_;
    dirty_ = false;
    reprint_ = false;
    std::vector<std::string> lines;
    std::optional<std::size_t> ticking;
    Render(lines, ticking);
    if (!force && lines == printed_)
      return;
    if (!force && SameBut(lines, ticking) && ticking) {
      // Only the countdown moved: rewrite it where it stands on a terminal, else stay quiet.
      if (frontEnd_.RewriteLine(*ticking, lines[*ticking]))
        printed_ = lines;
      return;
    }
    printed_ = lines;
    tickingLine_ = ticking;
    frontEnd_.Print(lines);
  }

  // The screen is on top again: it is printed whole before it next waits for the user (not at
  // once, since it may open another screen first).
  void ShowAgainLater() {
    dirty_ = true;
    reprint_ = true;
  }

  // The next timer due, if any.
  std::optional<SteadyClock::time_point> NextDue() const {
    std::optional<SteadyClock::time_point> next;
    for (const auto& [id, t] : timers_) {
      if (!next || t.due < *next)
        next = t.due;
    }
    return next;
  }

  // Fires every timer that is due; true when one fired.
  bool FireDue() {
    const auto now = SteadyClock::now();
    for (auto& [id, t] : timers_) {
      if (t.due <= now) {
        const int fired = id;
        t.due = now + std::chrono::milliseconds(t.millis);
        screen_.OnTimer(fired);
        return true;
      }
    }
    return false;
  }

  bool HasEdits() const { return !edits_.empty(); }

  // Types digits into the focused field, then moves the focus to the next field.
  void Type(const std::string& digits) {
    Edit* e = FindEdit(focus_);
    if (e == nullptr)
      return;
    e->text = AcceptFieldInput(e->control, e->text, WideFromUtf8(digits));
    const auto it = std::find_if(edits_.begin(), edits_.end(),
                                 [&](const Edit& x) { return x.control.id == focus_; });
    const auto next = std::next(it) == edits_.end() ? edits_.begin() : std::next(it);
    focus_ = next->control.id;
    Changed();
  }

  // A label or id the screen offers: the command it runs.
  std::optional<int> CommandFor(const std::string& line, bool idsToo) const {
    const std::u16string wide = WideFromUtf8(line);
    if (menu_ != nullptr) {
      if (menu_->left.label == wide)
        return menu_->left.command;
      if (menu_->right && menu_->right->popup.empty() && menu_->right->label == wide) {
        return menu_->right->command;
      }
      if (menu_->right) {
        for (const MenuEntry& m : menu_->right->popup) {
          if (m.command != 0 && m.label == wide)
            return m.command;
        }
      }
    }
    for (const ButtonSpec& b : buttons_) {
      if (b.label == wide)
        return b.id;
    }
    if (!idsToo || !AllDigits(line) || line.size() > 9)
      return std::nullopt;
    const int id = std::atoi(line.c_str());
    if (menu_ != nullptr) {
      if (menu_->left.command == id && id != 0)
        return id;
      if (menu_->right) {
        if (menu_->right->command == id && id != 0)
          return id;
        for (const MenuEntry& m : menu_->right->popup) {
          if (m.command == id && id != 0)
            return id;
        }
      }
    }
    for (const ButtonSpec& b : buttons_) {
      if (b.id == id)
        return id;
    }
    return std::nullopt;
  }

  // A position number on a list: the list and the index it taps.
  std::optional<std::pair<int, int>> ListTap(const std::string& line) const {
    if (lists_.empty() || !AllDigits(line) || line.size() > 6)
      return std::nullopt;
    const int n = std::atoi(line.c_str());
    const List& list = lists_.front();
    if (n < 1 || n > static_cast<int>(list.items.size()))
      return std::nullopt;
    return std::make_pair(list.control.id, n - 1);
  }

  bool OpensMenu(const std::string& line) const {
    return menu_ != nullptr && menu_->right && !menu_->right->popup.empty() &&
           Utf8(menu_->right->label) == line;
  }

  std::vector<std::string> MenuLines() const {
    std::vector<std::string> lines;
    if (menu_ == nullptr || !menu_->right)
      return lines;
    for (const MenuEntry& m : menu_->right->popup) {
      lines.push_back(m.command == 0
                          ? "  ----"
                          : "  " + Utf8(m.label) + " (" + std::to_string(m.command) + ")");
    }
    return lines;
  }

  std::string Offers() const {
    std::string s;
    auto add = [&](std::u16string_view label) {
      if (!s.empty())
        s += ", ";
      s += Utf8(label);
    };
    if (menu_ != nullptr) {
      add(menu_->left.label);
      if (menu_->right) {
        if (menu_->right->popup.empty())
          add(menu_->right->label);
        for (const MenuEntry& m : menu_->right->popup) {
          if (m.command != 0)
            add(m.label);
        }
      }
    }
    for (const ButtonSpec& b : buttons_)
      add(b.label);
    return s;
  }

 private:
  void Changed() { dirty_ = true; }

  Edit* FindEdit(int id) {
    for (Edit& e : edits_) {
      if (e.control.id == id)
        return &e;
    }
    return nullptr;
  }
  const Edit* FindEdit(int id) const {
    for (const Edit& e : edits_) {
      if (e.control.id == id)
        return &e;
    }
    return nullptr;
  }

  bool SameBut(const std::vector<std::string>& lines, std::optional<std::size_t> ticking) const {
    if (!ticking || lines.size() != printed_.size() || tickingLine_ != ticking)
      return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != *ticking && lines[i] != printed_[i])
        return false;
    }
    return true;
  }

  void Render(std::vector<std::string>& lines, std::optional<std::size_t>& ticking) {
    lines.push_back("=== " + Utf8(screen_.Caption()) + " ===");
    if (screen_.SelfDrawn()) {
      CapturePaintTarget capture(client_);
      screen_.OnPaint(capture);
      for (const DrawnText& t : capture.Texts()) {
        if (t.role == TextRole::kTicking)
          ticking = lines.size();
        AppendLines(lines, t.text);
      }
    }
    for (const List& l : lists_) {
      for (std::size_t i = 0; i < l.items.size(); ++i) {
        // Items already numbered by the screen keep their own text; others get a position.
        const std::string text = Utf8(l.items[i].text);
        const std::string number = std::to_string(i + 1) + ". ";
        lines.push_back(text.rfind(number, 0) == 0 ? text : number + text);
      }
    }
    for (const Edit& e : edits_) {
      std::string shown = e.control.masked ? std::string(e.text.size(), '*') : Utf8(e.text);
      std::string line = "[";
      line.append(std::to_string(e.control.id)).append("] ").append(shown);
      lines.push_back(line.append(e.control.id == focus_ ? " <" : ""));
    }
    std::string buttons;
    for (const ButtonSpec& b : buttons_) {
      buttons.append(buttons.empty() ? "[" : " [").append(Utf8(b.label)).append("] (");
      buttons.append(std::to_string(b.id)).append(")");
    }
    if (!buttons.empty())
      lines.push_back(buttons);
    if (menu_ != nullptr) {
      std::string keys = "[";
      keys.append(Utf8(menu_->left.label)).append("]");
      if (menu_->right) {
        keys.append(" [").append(Utf8(menu_->right->label));
        if (!menu_->right->popup.empty()) {
          keys += ":";
          bool first = true;
          for (const MenuEntry& m : menu_->right->popup) {
            if (m.command == 0)
              continue;
            keys += (first ? " " : " | ") + Utf8(m.label);
            first = false;
          }
        }
        keys += "]";
      }
      lines.push_back(keys);
    }
  }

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

TextFrontEnd::TextFrontEnd(Size screen, int inputFd, std::FILE* output)
    : screen_(screen),
      inputFd_(inputFd),
      out_(output),
      inputIsTerminal_(isatty(inputFd) == 1),
      outputIsTerminal_(isatty(fileno(output)) == 1) {}

TextFrontEnd::~TextFrontEnd() = default;

void TextFrontEnd::Print(const std::vector<std::string>& lines) {
  if (promptShown_) {
    std::fputs("\n", out_);
    promptShown_ = false;
  }
  for (const std::string& l : lines) {
    std::fputs(l.c_str(), out_);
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
  std::fprintf(out_, "\0337\033[%zuA\r\033[2K%s\0338", up, text.c_str());
  std::fflush(out_);
  return true;
}

void TextFrontEnd::ShowPrompt() {
  if (promptShown_)
    return;
  std::fputs("> ", out_);
  std::fflush(out_);
  promptShown_ = true;
}

TextFrontEnd::ReadResult TextFrontEnd::ReadLine(std::string& line, long timeoutMillis) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(0L, timeoutMillis));
  for (;;) {
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return ReadResult::kLine;
    }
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
      wait = static_cast<int>(std::min<long long>(left, 1000 * 60));
    }
    pollfd p{inputFd_, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r < 0) {
      if (errno == EINTR)
        continue;
      inputClosed_ = true;
      continue;
    }
    if (r == 0)
      continue;
    char buffer[4096];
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

DialogResult TextFrontEnd::RunModal(Screen& screen) {
  const Size client{screen_.width, screen_.height - SoftKeyBarHeight(screen_)};
  TextWindow window(*this, screen, client);
  stack_.push_back(&window);
  screen.Attach(&window);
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
    switch (ReadLine(line, timeout)) {
      case ReadResult::kTimeout:
        window.FireDue();
        break;
      case ReadResult::kEnd:
        // The end of the input is a confirmed quit: nothing more is written or answered.
        EndProgram(0);
        break;
      case ReadResult::kLine:
        promptShown_ = false;
        if (!inputIsTerminal_)
          std::fputs("\n", out_);
        screenRewritable_ = false;
        Dispatch(window, Trim(line));
        break;
    }
  }
  stack_.pop_back();
  screen.Attach(nullptr);
  if (!stack_.empty())
    stack_.back()->ShowAgainLater();
  return window.Result();
}

void TextFrontEnd::Dispatch(TextWindow& window, const std::string& line) {
  Screen& screen = window.GetScreen();
  const std::string lower = Lower(line);
  if (lower == "esc") {
    screen.OnCancel();
    return;
  }
  if (line.empty()) {
    screen.OnOk();
    return;
  }
  if (window.HasEdits() && AllDigits(line)) {
    window.Type(line);
    return;
  }
  if (window.OpensMenu(line)) {
    Print(window.MenuLines());
    return;
  }
  if (const auto command = window.CommandFor(line, !window.HasEdits())) {
    screen.OnCommand(*command);
    return;
  }
  if (!window.HasEdits()) {
    if (const auto tap = window.ListTap(line)) {
      screen.OnListClick(tap->first, tap->second);
      return;
    }
  }
  std::string help = "? \"" + line + "\": ";
  const std::string offers = window.Offers();
  help += offers.empty() ? "Enter, esc" : offers + ", Enter, esc";
  Print({help});
}

MsgResult TextFrontEnd::MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) {
  std::vector<std::string> lines;
  switch (icon) {
    case MsgIcon::kQuestion:
      lines.push_back("(?)");
      break;
    case MsgIcon::kInformation:
      lines.push_back("(i)");
      break;
    case MsgIcon::kStop:
      lines.push_back("(!)");
      break;
    case MsgIcon::kNone:
      lines.push_back("---");
      break;
  }
  AppendLines(lines, text);
  lines.push_back(buttons == MsgButtons::kOk ? "[확인]" : "[예] [아니요]");
  Print(lines);
  screenRewritable_ = false;
  for (;;) {
    ShowPrompt();
    std::string line;
    if (ReadLine(line, -1) == ReadResult::kEnd)
      EndProgram(0);
    promptShown_ = false;
    if (!inputIsTerminal_)
      std::fputs("\n", out_);
    const std::string answer = Lower(Trim(line));
    if (buttons == MsgButtons::kOk) {
      if (answer.empty() || answer == "ok" || answer == "확인")
        break;
      Print({"? \"" + answer + "\": Enter, ok"});
      continue;
    }
    if (answer == "yes" || answer == "y" || answer == "예")
      return MsgResult::kYes;
    if (answer == "no" || answer == "n" || answer == "아니요")
      return MsgResult::kNo;
    Print({"? \"" + answer + "\": yes, no"});
  }
  return MsgResult::kOk;
}

void TextFrontEnd::EndProgram(int status) {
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
