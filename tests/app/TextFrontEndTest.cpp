// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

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
  EXPECT_NE(out.find("? \"abc\""), std::string::npos);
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

}  // namespace
}  // namespace ravo
