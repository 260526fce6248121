// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/Canvas.h"
#include "app/Resources.h"
#include "textui/TextFrontEnd.h"

namespace ravo {
namespace {

// The terminal front end with its input fed from a pipe and its output kept in a file.
class Terminal {
 public:
  // With `keepOpen` the input stays open after `input`, as a user who stopped typing.
  explicit Terminal(const std::string& input, bool keepOpen = false,
                    const TextTable& texts = KoreanTexts()) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    if (keepOpen)
      writer_ = fds[1];
    else
      ::close(fds[1]);
    in_ = fds[0];
    out_ = std::tmpfile();
    frontEnd_.emplace(Size{240, 320}, in_, out_, texts);
  }
  ~Terminal() {
    ::close(in_);
    if (writer_ >= 0)
      ::close(writer_);
    std::fclose(out_);
  }
  TextFrontEnd& Ui() { return *frontEnd_; }
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out_)) > 0;)
      text.append(buffer, n);
    return text;
  }

 private:
  int in_ = -1;
  int writer_ = -1;
  std::FILE* out_ = nullptr;
  std::optional<TextFrontEnd> frontEnd_;
};

class FieldsScreen : public Screen {
 public:
  explicit FieldsScreen(Ui& ui) : Screen("FieldsScreen"), ui_(ui) {}
  void OnInit() override {
    Window().CreateEdit(EditSpec{1003, {}, 16, true, true, false});
    Window().CreateEdit(EditSpec{1004, {}, 16, true, true, false});
    Window().SetSoftKeys(kMenuRegPin);
  }
  void OnPaint(PaintTarget& target) override {
    BufferedPaint(target, cache_, [](Surface& s) {
      DrawTextBox(s, 12, kBlack, kFontWeightBold, Rect{13, 60, 227, 72}, kTextTopLeft,
                  u"RAVO 신규 비밀번호를 등록하세요.");
    });
  }
  void OnCommand(int id) override {
    if (id == 32793) {
      first = Window().EditText(1003);
      second = Window().EditText(1004);
      EndDialog(DialogResult::kOk);
    } else if (id == 32794) {
      answer = ui_.MessageBox(u"RAVO를 종료하시겠습니까?", MsgButtons::kYesNo, MsgIcon::kQuestion);
      if (answer == MsgResult::kYes)
        EndDialog(DialogResult::kCancel);
    }
  }
  void OnOk() override { ++oks; }
  std::u16string first, second;
  MsgResult answer = MsgResult::kOk;
  int oks = 0;

 private:
  Ui& ui_;
  PaintCache cache_;
};

TEST(TextFrontEnd, DigitsGoIntoTheFocusedFieldWithinItsLimitsAndLabelsRunCommands) {
  Terminal t("12345678901234567\n42\nabc\n\n취소\n아니요\n등록\n");
  FieldsScreen screen(t.Ui());
  EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kOk);
  EXPECT_EQ(screen.first, u"1234567890123456");  // the 17th digit is refused by the field
  EXPECT_EQ(screen.second, u"42");
  EXPECT_EQ(screen.answer, MsgResult::kNo);
  EXPECT_EQ(screen.oks, 1);  // the empty line
  const std::string out = t.Output();
  EXPECT_NE(out.find("RAVO 신규 비밀번호를 등록하세요."), std::string::npos) << out;
  EXPECT_NE(out.find("RAVO를 종료하시겠습니까?"), std::string::npos);
  EXPECT_NE(out.find("[예] [아니요]"), std::string::npos);
  // Both fields are masked: the answer to "abc" says what works, never what was typed.
  EXPECT_NE(out.find("? 등록 (32793), 취소 (32794), Enter, esc, clear, bs\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("abc"), std::string::npos) << out;
  EXPECT_NE(out.find("****************"), std::string::npos);
  EXPECT_EQ(out.find("1234567890"), std::string::npos) << "masked fields never show digits";
  // One prompt per line read: seven lines, six on the screen and one in the message box.
  std::size_t prompts = 0;
  for (std::size_t at = 0; (at = out.find("> ", at)) != std::string::npos; ++at) {
    EXPECT_TRUE(at == 0 || out[at - 1] == '\n') << "a prompt starts its line";
    ++prompts;
  }
  EXPECT_EQ(prompts, 7u);
}

// Each icon has a marker line of its own above the text, so that a warning is never read as a
// stop or as no icon at all.
TEST(TextFrontEnd, EveryMessageIconHasItsOwnMarker) {
  const std::pair<MsgIcon, const char*> icons[] = {{MsgIcon::kNone, "---"},
                                                   {MsgIcon::kQuestion, "(?)"},
                                                   {MsgIcon::kInformation, "(i)"},
                                                   {MsgIcon::kWarning, "/!\\"},
                                                   {MsgIcon::kStop, "(!)"}};
  for (const auto& [icon, marker] : icons) {
    SCOPED_TRACE(marker);
    Terminal t("\n");
    EXPECT_EQ(t.Ui().MessageBox(u"첫 줄\n둘째 줄", MsgButtons::kOk, icon), MsgResult::kOk);
    EXPECT_NE(t.Output().find(std::string(marker) + "\n첫 줄\n둘째 줄\n[확인]"), std::string::npos)
        << t.Output();
  }
}

class ListScreen : public Screen {
 public:
  ListScreen() : Screen("ListScreen") {}
  void OnInit() override {
    Window().CreateList(ListSpec{1028, {}, ListMode::kIcons, {}, 0});
    Window().SetListItems(1028, {{u"라보 은행", 0}, {u"새빛 증권", 1}}, {});
    Window().SetSoftKeys(kMenuOtpList);
  }
  void OnListClick(int list, int index) override { clicks.emplace_back(list, index); }
  void OnCommand(int id) override {
    commands.push_back(id);
    if (id == 32831)
      EndDialog(DialogResult::kCancel);
  }
  void OnCancel() override { ++cancels; }
  std::vector<std::pair<int, int>> clicks;
  std::vector<int> commands;
  int cancels = 0;
};

TEST(TextFrontEnd, PositionsTapListItemsAndIdsOrMenuLabelsRunCommands) {
  Terminal t("2\n3\n32828\nesc\n메뉴\n도움말\n");
  ListScreen screen;
  EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kCancel);
  EXPECT_EQ(screen.clicks, (std::vector<std::pair<int, int>>{{1028, 1}}));
  EXPECT_EQ(screen.commands, (std::vector<int>{32828, 32831}));
  EXPECT_EQ(screen.cancels, 1);
  const std::string out = t.Output();
  EXPECT_NE(out.find("1. 라보 은행\n2. 새빛 증권\n"), std::string::npos) << out;
  EXPECT_NE(out.find("? \"3\""), std::string::npos) << "no third item to tap";
  EXPECT_NE(out.find("RAVO란? (32828)"), std::string::npos) << "the menu lists its items";
  // Every soft key and menu item with the id that runs it.
  EXPECT_NE(out.find("[종료] (32832) [메뉴: RAVO란? (32828) | 신규 OTP 등록 (32829) | 비밀번호 "
                     "변경 (32830) | 도움말 (32831)]\n"),
            std::string::npos)
      << out;
}

TEST(TextFrontEnd, OnAScreenWithFieldsSoftKeyIdsRunAndClearAndBsCorrectTheFocusedField) {
  // Typing moves the focus on (and from the last field back to the first); "bs" and "clear" act
  // on the focused field and leave the focus there; the soft key's id (32793) is not typed.
  Terminal t("1234\n987\nbs\nbs\n56\nclear\nclear\n77\nbs\n32793\n");
  FieldsScreen screen(t.Ui());
  EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kOk);
  EXPECT_EQ(screen.first, u"125");  // 1234, two bs, 56, and one bs after 77 wrapped back
  EXPECT_EQ(screen.second, u"77");  // 987 cleared (twice), then 77
  const std::string out = t.Output();
  EXPECT_NE(out.find("[등록] (32793) [취소] (32794)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("? \"bs\""), std::string::npos);
  EXPECT_EQ(out.find("? \"clear\""), std::string::npos);
}

class RowListScreen : public Screen {
 public:
  RowListScreen() : Screen("RowListScreen") {}
  void OnInit() override {
    Window().CreateList(ListSpec{1019, {}, ListMode::kRows, u"CP명", 200});
    Window().SetListItems(1019, {{u"1. 라보은행", -1}, {u"2. 라보증권", -1}}, {});
    Window().SetSoftKeys(kMenuCpList);
  }
  void OnListSelect(int list, int index) override { selects.emplace_back(list, index); }
  void OnListClick(int list, int index) override { clicks.emplace_back(list, index); }
  void OnOk() override {
    okAfterSelect = !selects.empty();
    EndDialog(DialogResult::kOk);
  }
  std::vector<std::pair<int, int>> selects, clicks;
  bool okAfterSelect = false;
};

TEST(TextFrontEnd, APositionOnARowListSelectsAndSaysWhichThenTheOkKeyActs) {
  Terminal t("2\n\n");
  RowListScreen screen;
  EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kOk);
  EXPECT_EQ(screen.selects, (std::vector<std::pair<int, int>>{{1019, 1}}));
  EXPECT_EQ(screen.clicks, (std::vector<std::pair<int, int>>{{1019, 1}}));
  EXPECT_TRUE(screen.okAfterSelect);
  const std::string out = t.Output();
  EXPECT_NE(out.find("선택: 2. 라보증권\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[등록] (32801) [취소] (32802)"), std::string::npos) << out;
}

// In English the keys, menus, boxes and the front end's own words are English, and the English
// labels run their commands in any case; the Korean ones are then unknown words.
TEST(TextFrontEnd, InEnglishTheEnglishLabelsInAnyCaseAndTheIdsRunCommands) {
  Terminal list("menu\n도움말\nabout ravo\n32831\n", false, EnglishTexts());
  ListScreen screen;
  EXPECT_EQ(list.Ui().RunModal(screen), DialogResult::kCancel);
  EXPECT_EQ(screen.commands, (std::vector<int>{32828, 32831}));
  std::string out = list.Output();
  EXPECT_NE(out.find("[Quit] (32832) [Menu: About RAVO (32828) | Register new OTP (32829) | "
                     "Change PIN (32830) | Help (32831)]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  About RAVO (32828)\n"), std::string::npos) << "\"menu\" opens the menu";
  EXPECT_NE(out.find("? \"도움말\""), std::string::npos) << out;

  Terminal fields("1\nCANCEL\nNo\ncancel\nyes\n", false, EnglishTexts());
  FieldsScreen asking(fields.Ui());
  EXPECT_EQ(fields.Ui().RunModal(asking), DialogResult::kCancel);
  EXPECT_EQ(asking.answer, MsgResult::kYes);
  out = fields.Output();
  EXPECT_NE(out.find("[Register] (32793) [Cancel] (32794)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Yes] [No]\n"), std::string::npos) << out;

  Terminal rows("2\n\n", false, EnglishTexts());
  RowListScreen picking;
  EXPECT_EQ(rows.Ui().RunModal(picking), DialogResult::kOk);
  EXPECT_NE(rows.Output().find("Selected: 2. 라보증권\n"), std::string::npos) << rows.Output();
}

// Opens a list screen from a soft key, which asks a question from its menu: the idle lock must
// unwind all three.
class NestingScreen : public Screen {
 public:
  explicit NestingScreen(Ui& ui, int depth) : Screen("NestingScreen"), ui_(ui), depth_(depth) {}
  void OnInit() override { Window().SetSoftKeys(kMenuOtpList); }
  void OnCommand(int) override {
    if (depth_ > 0) {
      NestingScreen inner(ui_, depth_ - 1);
      ui_.RunModal(inner);
      returnedNormally = true;
    } else {
      ui_.MessageBox(u"RAVO를 종료하시겠습니까?", MsgButtons::kYesNo, MsgIcon::kQuestion);
      returnedNormally = true;
    }
  }
  bool returnedNormally = false;

 private:
  Ui& ui_;
  int depth_;
};

TEST(TextFrontEnd, TheIdleLockUnwindsEveryScreenAndBoxOnceNoLineCameInTime) {
  Terminal t("32832\n32832\n", /*keepOpen=*/true);
  t.Ui().WatchIdle(1);
  NestingScreen outer(t.Ui(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(t.Ui().RunModal(outer), ScreensLocked);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(outer.returnedNormally);
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_NE(t.Output().find("RAVO를 종료하시겠습니까?"), std::string::npos);
}

class TimerScreen : public Screen {
 public:
  TimerScreen() : Screen("TimerScreen") {}
  bool TakesInput() const override { return false; }
  void OnInit() override { Window().SetTimer(7, 20); }
  void OnTimer(int id) override {
    if (id == 7 && ++ticks == 3)
      EndDialog(DialogResult::kOk);
  }
  int ticks = 0;
};

TEST(TextFrontEnd, AScreenWaitingForItsTimerReadsNoInput) {
  Terminal t("left for the next screen\n");
  TimerScreen screen;
  EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kOk);
  EXPECT_EQ(screen.ticks, 3);
  EXPECT_EQ(t.Output().find("> "), std::string::npos);
}

// What a box says back to a line that is no answer: the line itself, unless the screen below
// takes a PIN, where a slip of the finger ("4829157a") or a PIN typed into the box by mistake
// would otherwise be printed back to the terminal, a pipe or a log.
class PinBoxScreen : public Screen {
 public:
  PinBoxScreen(Ui& ui, bool masked) : Screen("PinBoxScreen"), ui_(ui), masked_(masked) {}
  void OnInit() override {
    Window().CreateEdit(EditSpec{1003, {}, 16, true, masked_, false});
    Window().SetSoftKeys(kMenuRegPin);
  }
  void OnOk() override {
    ui_.MessageBox(u"비밀번호의 자릿수는 최소 6자리 이상입니다.", MsgButtons::kOk, MsgIcon::kNone);
    answeredYes = ui_.MessageBox(u"RAVO를 종료하시겠습니까?", MsgButtons::kYesNo,
                                 MsgIcon::kQuestion) == MsgResult::kYes;
    EndDialog(DialogResult::kCancel);
  }

  bool answeredYes = false;

 private:
  Ui& ui_;
  bool masked_;
};

TEST(TextFrontEnd, NothingTypedOnAPinScreenOrIntoABoxOverItIsPrintedBack) {
  // A slip on the screen, then a PIN into the OK box and into the yes/no box.
  const std::string input = "4829157a\n\n48291573\nok\n48291574\nyes\n";
  struct Case {
    bool masked;
    bool shownAgain;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masked ? "masked field" : "plain field");
    Terminal t(input);
    PinBoxScreen screen(t.Ui(), c.masked);
    EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kCancel);
    EXPECT_TRUE(screen.answeredYes);
    const std::string out = t.Output();
    for (const char* typed : {"4829157a", "48291573", "48291574"})
      EXPECT_EQ(out.find(typed) != std::string::npos, c.shownAgain) << typed << "\n" << out;
    // The complaints are there either way, so the user still learns what the box takes.
    EXPECT_NE(out.find(c.masked ? "\n? Enter, ok\n" : "\n? \"48291573\": Enter, ok\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(c.masked ? "\n? yes, no\n" : "\n? \"48291574\": yes, no\n"),
              std::string::npos)
        << out;
  }
}

// A list whose items and painted text come from the issuing server.
class HostileScreen : public Screen {
 public:
  // Without `paints` the text is only the list's item.
  explicit HostileScreen(std::u16string text, bool paints = true)
      : Screen("HostileScreen"), text_(std::move(text)), paints_(paints) {}
  void OnInit() override {
    Window().CreateList(ListSpec{1028, {}, ListMode::kIcons, {}, 0});
    Window().SetListItems(1028, {{text_, 0}}, {});
    Window().SetSoftKeys(kMenuOtpList);
  }
  void OnPaint(PaintTarget& target) override {
    if (!paints_)
      return;
    BufferedPaint(target, cache_, [&](Surface& s) {
      DrawTextBox(s, 12, kBlack, kFontWeightBold, Rect{13, 60, 227, 72}, kTextTopLeft, text_);
    });
  }
  void OnCancel() override { EndDialog(DialogResult::kCancel); }

 private:
  std::u16string text_;
  bool paints_;
  PaintCache cache_;
};

// Every byte a terminal could take for a control: C0 but newline and tab, DEL, and C1 as UTF-8.
std::string ControlsIn(const std::string& out) {
  std::string found;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    const bool c1 = c == 0xC2 && i + 1 < out.size() &&
                    static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(out[i + 1]) <= 0x9F;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c1)
      found += std::to_string(c) + " at " + std::to_string(i) + "; ";
  }
  return found;
}

TEST(TextFrontEnd, ControlCharactersFromTheServerArePrintedAsQuestionMarks) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::u16string text;
    std::string shown;
  } cases[] = {
      {"window title, clear screen, hidden text", u"\x1b]0;owned\x07\x1b[2J\x1b[8m라보 은행",
       "?]0;owned??[2J?[8m라보 은행"},
      {"8-bit CSI and OSC, NEL, first and last C1", u"A\u009b2J\u009d0;x\u009c\u0085\u0080\u009fZ",
       "A?2J?0;x????Z"},
      {"NUL, CR, backspace, DEL; tab, NBSP and Korean stay", u"a\0b\rc\bd\x7f\te\u00a0은행"s,
       "a?b?c?d?\te\u00a0은행"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t("esc\n\n");
    HostileScreen screen(c.text);
    EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kCancel);
    // An error message from the server reaches the user inside a box, and busy texts too.
    EXPECT_EQ(t.Ui().MessageBox(u"서버 오류: " + c.text, MsgButtons::kOk, MsgIcon::kStop),
              MsgResult::kOk);
    t.Ui().BeginBusy(c.text);
    const std::string out = t.Output();
    EXPECT_EQ(ControlsIn(out), "") << out;
    EXPECT_NE(out.find("\n1. " + c.shown + "\n"), std::string::npos) << "the list item\n" << out;
    EXPECT_NE(out.find("\n" + c.shown + "\n"), std::string::npos) << "the painted text\n" << out;
    EXPECT_NE(out.find("\n서버 오류: " + c.shown + "\n"), std::string::npos) << out;
  }
}

TEST(TextFrontEnd, ANewlineInsideAServiceNameMakesNoLineOfItsOwn) {
  // A forged field line under a real-looking item would mislead the user about the screen. (A
  // painted text's newlines are its layout, as in the window.)
  Terminal t("esc\n");
  HostileScreen screen(u"라보 은행\n[1003] ******** <", /*paints=*/false);
  EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kCancel);
  const std::string out = t.Output();
  EXPECT_NE(out.find("\n1. 라보 은행?[1003] ******** <\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n[1003]"), std::string::npos) << out;
}

// The front end reading from a pseudo-terminal, as it does from the user's: the test types by
// writing to the other side, and what the terminal echoes comes back there.
class PtyTerminal {
 public:
  PtyTerminal() {
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    out_ = std::tmpfile();
    frontEnd_.emplace(Size{240, 320}, slave_, out_, KoreanTexts());
  }
  ~PtyTerminal() {
    frontEnd_.reset();
    std::fclose(out_);
    ::close(slave_);
    ::close(master_);
  }
  TextFrontEnd& Ui() { return *frontEnd_; }
  void Type(std::string_view keys) {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  bool Echoes() const {
    termios mode{};
    EXPECT_EQ(::tcgetattr(slave_, &mode), 0);
    return (mode.c_lflag & ECHO) != 0;
  }
  bool Canonical() const {
    termios mode{};
    EXPECT_EQ(::tcgetattr(slave_, &mode), 0);
    return (mode.c_lflag & ICANON) != 0;
  }
  // Everything the terminal has shown of what was typed.
  std::string Echoed() {
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* out_ = nullptr;
  std::optional<TextFrontEnd> frontEnd_;
};

// Types its keys from a timer, that is while the front end waits for a line, as a user does.
class TypingScreen : public Screen {
 public:
  TypingScreen(PtyTerminal& terminal, bool masked, std::string keys)
      : Screen("TypingScreen"), terminal_(terminal), masked_(masked), keys_(std::move(keys)) {}
  void OnInit() override {
    Window().CreateEdit(EditSpec{1003, {}, 16, true, masked_, false});
    Window().CreateEdit(EditSpec{1004, {}, 16, true, masked_, false});
    Window().SetSoftKeys(kMenuRegPin);
    Window().SetTimer(1, 1);
  }
  void OnTimer(int id) override {
    Window().KillTimer(id);
    echoedWhileTyping = terminal_.Echoes();
    canonicalWhileTyping = terminal_.Canonical();
    terminal_.Type(keys_);
  }
  void OnCommand(int id) override {
    if (id == 32793) {
      typed = Window().EditText(1003) + u"/" + Window().EditText(1004);
      EndDialog(DialogResult::kOk);
    }
  }
  bool echoedWhileTyping = true;
  bool canonicalWhileTyping = false;
  std::u16string typed;

 private:
  PtyTerminal& terminal_;
  bool masked_;
  std::string keys_;
};

TEST(TextFrontEnd, OnATerminalThePinFieldsTurnTheEchoOffAndTheScreensEndPutsItBack) {
  struct Case {
    bool masked;
    bool echoed;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masked ? "masked fields" : "plain fields");
    PtyTerminal t;
    ASSERT_TRUE(t.Echoes()) << "a fresh terminal echoes";
    TypingScreen screen(t, c.masked, "48291573\n77554433\n32793\n");
    EXPECT_EQ(t.Ui().RunModal(screen), DialogResult::kOk);
    EXPECT_EQ(screen.typed, u"48291573/77554433") << "lines still arrive whole";
    EXPECT_EQ(screen.echoedWhileTyping, c.echoed);
    EXPECT_TRUE(screen.canonicalWhileTyping);
    EXPECT_TRUE(t.Echoes()) << "the echo is back once the screen ends";
    const std::string echoed = t.Echoed();
    for (const char* pin : {"48291573", "77554433"})
      EXPECT_EQ(echoed.find(pin) != std::string::npos, c.echoed) << pin << ": " << echoed;
  }
}

TEST(TextFrontEnd, TheEchoComesBackWhenTheIdleLockUnwindsAPinScreen) {
  PtyTerminal t;
  t.Ui().WatchIdle(1);
  PinBoxScreen screen(t.Ui(), /*masked=*/true);
  EXPECT_THROW(t.Ui().RunModal(screen), ScreensLocked);
  EXPECT_TRUE(t.Echoes());
}

}  // namespace
}  // namespace ravo
