// SPDX-License-Identifier: Apache-2.0
// The Qt front end driven by keys under the off-screen platform: the keyboard's highlight is the
// selection, Enter acts on it, Tab reaches the buttons; what assistive technology reads; the
// clipboard; painting at the device pixel ratio.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <set>

#include "ClientArea.h"
#include "QtFixture.h"
#include "QtPaint.h"
#include "ScreenFixtures.h"
#include "SoftKeyBar.h"
#include "issue/RegCpList.h"
#include "issue/RegSvcDlg.h"
#include "otp/OtpListDlg.h"
#include "otp/OtpViewDlg.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using testing::Driver;
using testing::QtScreenTest;
using testing::TokenSpec;
using testing::TopIs;
using testing::TopScreen;

// The PIN the store is registered with and the list screens are opened with; PinKey derives from
// the same value the key that tokens are added under.
constexpr char16_t kPin[] = u"135790";

// Sends one key press to the widget a user's key would reach: an open popup such as a menu first,
// then a modal dialog, and the application's focus widget when the window found has a focused
// child; with no window at all the assertion fails, which returns from this helper only.
void Key(Qt::Key key) {
  QWidget* target = QApplication::activePopupWidget();
  if (target == nullptr)
    target = QApplication::activeModalWidget();
  // When neither a popup nor a modal is up, or the one found has a focused child, the focus widget
  // takes the key; a null focus widget keeps the window found, if any.
  if (target == nullptr || target->focusWidget() != nullptr) {
    QWidget* focus = QApplication::focusWidget();
    target = focus != nullptr ? focus : target;
  }
  ASSERT_NE(target, nullptr) << "no widget takes the key";
  QTest::keyClick(target, key);
}

// What the drawing area of the screen on top exposes as its painted texts.
QString PaintedTexts() {
  // Returns an empty string when no screen is on top, when it has no direct ClientArea child, or
  // when the area has no accessible interface.
  QWidget* top = TopScreen();
  if (top == nullptr)
    return {};
  ClientArea* area = nullptr;
  // Only direct children are searched; if several are ClientArea, the last one wins.
  for (QObject* child : top->children()) {
    if (auto* a = dynamic_cast<ClientArea*>(child))
      area = a;
  }
  if (area == nullptr)
    return {};
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(area);
  return a != nullptr ? a->text(QAccessible::Description) : QString();
}

// The password screen is on top and has painted its texts.
bool PasswordPainted() {
  // Both conditions are needed because the screen's class is on top before its first paint, and
  // its texts reach the description only once it has painted.
  return TopIs("COtpViewDlg") && PaintedTexts().contains(QStringLiteral("유효기간"));
}

// The last steps of a visit to a password: back to the list, which the test then ends.
void BackToTheListAndEnd(Driver& driver, COtpListDlg& list) {
  // This step ends the list with kOk, so a test that checks for kOk knows the step was reached;
  // the give-up path ends it with kCancel so RunModal still returns. Both lambdas hold `list` by
  // reference, so it must outlive the run.
  driver.Then(
      "the list again", [] { return TopIs("COtpListDlg"); },
      [&list] { list.Window().EndDialog(DialogResult::kOk); });
  driver.OnGiveUp([&list] { list.Window().EndDialog(DialogResult::kCancel); });
}

class QtKeysTest : public QtScreenTest {
 protected:
  // Every test starts from a store already registered with kPin and holding no services.
  QtKeysTest() : store_(app_.RegisteredStore(kPin)) {}

  // The first `count` of four services, each with its own expiry date.
  void AddServices(std::size_t count = 2) {
    // Each service has a different expiry, so the expiry a password screen shows tells which
    // service was opened.
    const TokenSpec tokens[] = {
        {"1001", Cp949FromWide(u"라보은행"), "100000000001", "20301231", "", 11},
        {"2002", Cp949FromWide(u"라보증권"), "200000000002", "20291130", "", 22},
        {"3003", Cp949FromWide(u"라보카드"), "300000000003", "20281031", "", 33},
        {"4004", Cp949FromWide(u"라보보험"), "400000000004", "20270731", "", 44}};
    // `count` must be at most four, the size of the table.
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_TRUE(testing::AddToken(*store_, PinKey(kPin), tokens[i]));
  }

  std::unique_ptr<TokenStore> store_;
};

TEST_F(QtKeysTest, DownAndEnterOpenTheHighlightedPasswordAndEscapeComesBack) {
  // Three icons a row: Down moves from the first to the fourth.
  AddServices(4);
  COtpListDlg list(context_, *store_, kPin);
  QString shown;
  Driver driver;
  driver
      .Then(
          "the list with the keyboard in it", [] { return testing::KeyboardIn("COtpListDlg"); },
          [] {
            // Four services make two rows of three; Down moves the highlight from index 0 to index
            // 3, service 4004, whose expiry is the one checked below.
            Key(Qt::Key_Down);
            Key(Qt::Key_Return);
          })
      .Then("the password screen, painted", PasswordPainted, [&] {
        shown = PaintedTexts();
        Key(Qt::Key_Escape);
      });
  BackToTheListAndEnd(driver, list);
  driver.Start();
  EXPECT_EQ(frontEnd_.RunModal(list), DialogResult::kOk);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  // The fourth service's password: its expiry date, an eight-digit password and the countdown.
  EXPECT_TRUE(shown.contains(QStringLiteral("2027년 07월 31일"))) << shown.toStdString();
  // The password must stand alone on its line: eight digits with a line start or end on each side,
  // so a longer run of digits does not pass.
  EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("(^|\\n)[0-9]{8}(\\n|$)"))))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("[0-9]{2}분 [0-9]{2}초"))));
}

TEST_F(QtKeysTest, DownAndEnterRegisterTheHighlightedServiceAfterTheQuestion) {
  // The queued reply answers the service-list request the screen makes; it lists IDs 1001 and 1002
  // with their names in the encoded form the server sends.
  app_.sockets.AddReply(
      "HTTP/1.0 200 OK\r\n\r\nStatusCode=0&Service1.ID=1001&Service1.Name=%B6%F3%BA%B8%C0%BA%C7%E0"
      "&Service2.ID=1002&Service2.Name=%B6%F3%BA%B8%C1%F5%B1%C7");
  CRegCpList list(context_, *store_);
  QString question;
  Driver driver;
  driver
      .Then(
          "the service list with the keyboard in it",
          [] { return testing::KeyboardIn("CRegCpList"); },
          [] {
            // This list shows one service per row, so Down moves from 1001 to 1002 and Return asks
            // whether to register it.
            Key(Qt::Key_Down);
            Key(Qt::Key_Return);
          })
      .Then(
          "the question, with the keyboard in it",
          [] {
            // Waits until the message box is modal, the active window and holds the focus, so Key
            // reaches the box and not the list under it.
            QWidget* box = QApplication::activeModalWidget();
            return qobject_cast<QMessageBox*>(box) != nullptr &&
                   QApplication::activeWindow() == box &&
                   box->isAncestorOf(QApplication::focusWidget());
          },
          [&] {
            question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
            Key(Qt::Key_Return);  // 예, the default
          });
  // No step ends the list here: a kOk result comes from the screen ending itself after the answer,
  // while giving up cancels it.
  driver.OnGiveUp([&] { list.Window().EndDialog(DialogResult::kCancel); });
  driver.Start();
  EXPECT_EQ(frontEnd_.RunModal(list), DialogResult::kOk);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  EXPECT_EQ(question, QStringLiteral("[라보증권]을(를) 등록 하시겠습니까?"));
  // The chosen ID is the highlighted second service, the one the question named.
  EXPECT_EQ(list.ChosenId(), u"1002");
}

TEST_F(QtKeysTest, TabReachesTheSecondButtonAndEnterPressesIt) {
  CRegSvcDlg choice(context_);
  QStringList focused;
  Driver driver;
  driver.Then(
      "the choice", [] { return testing::KeyboardIn("CRegSvcDlg"); },
      [&] {
        // Records the accessible name of the focused widget as the screen opens and after each
        // Tab.
        focused << QApplication::focusWidget()->accessibleName();
        Key(Qt::Key_Tab);
        focused << QApplication::focusWidget()->accessibleName();
        Key(Qt::Key_Tab);
        focused << QApplication::focusWidget()->accessibleName();
        // Backtab returns to the second button, so Return presses it and not the OK soft key.
        Key(Qt::Key_Backtab);
        Key(Qt::Key_Return);
      });
  driver.OnGiveUp([&] { choice.Window().EndDialog(DialogResult::kCancel); });
  driver.Start();
  EXPECT_EQ(frontEnd_.RunModal(choice), DialogResult::kOk);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  // Both buttons, then the soft key the screen gets for OK; back one and pressed.
  EXPECT_EQ(focused, (QStringList{QStringLiteral("서비스 목록 선택"),
                                  QStringLiteral("서비스 코드 입력"), QStringLiteral("확인")}));
  EXPECT_EQ(choice.Choice(), kChoiceCode);
}

// Every interface under `root` with its role, name and description.
void Walk(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out, int depth = 0) {
  // The depth limit keeps a deep or looping tree from recursing without end; each parent comes
  // before its children, in child order.
  if (root == nullptr || depth > 12)
    return;
  out.push_back(root);
  for (int i = 0; i < root->childCount(); ++i)
    Walk(root->child(i), out, depth + 1);
}

TEST_F(QtKeysTest, TheAccessibilityTreeNamesEveryControlAndReadsThePaintedPassword) {
  AddServices();
  COtpListDlg list(context_, *store_, kPin);
  std::vector<std::pair<QAccessible::Role, QString>> unnamed;
  std::set<QString> names;
  QString description;
  // Run once on each screen, so `names` and `unnamed` gather across both the list and the password
  // screen.
  const auto walk = [&] {
    std::vector<QAccessibleInterface*> all;
    Walk(QAccessible::queryAccessibleInterface(TopScreen()), all);
    for (QAccessibleInterface* a : all) {
      const QAccessible::Role role = a->role();
      const QString name = a->text(QAccessible::Name);
      names.insert(name);
      // Keeps the description of the node carrying the password screen's painted texts; a later
      // match overwrites an earlier one.
      if (a->text(QAccessible::Description).contains(QStringLiteral("유효기간")))
        description = a->text(QAccessible::Description);
      // Only these roles must have a name; hidden nodes are not counted, and each unnamed one is
      // kept with its description to help find it.
      const bool needsName = role == QAccessible::PushButton || role == QAccessible::EditableText ||
                             role == QAccessible::ListItem || role == QAccessible::List;
      if (needsName && name.isEmpty() && !a->state().invisible)
        unnamed.emplace_back(role, a->text(QAccessible::Description));
    }
  };
  Driver driver;
  driver
      .Then(
          "the list", [] { return testing::KeyboardIn("COtpListDlg"); },
          [&] {
            walk();
            Key(Qt::Key_Return);  // the first service, highlighted when the list took focus
          })
      .Then("the password, painted", PasswordPainted, [&] {
        walk();
        Key(Qt::Key_Escape);
      });
  BackToTheListAndEnd(driver, list);
  driver.Start();
  frontEnd_.RunModal(list);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  // On failure reports how many were unnamed and the role number of the first.
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " unnamed, the first of role "
                               << static_cast<int>(unnamed.empty() ? 0 : unnamed[0].first);
  // `names` is a set, so a count of 1 only means the name occurs somewhere across both walks.
  for (const char* name : {"라보은행", "라보증권", "종료", "메뉴", "재생성"})
    EXPECT_EQ(names.count(QString::fromUtf8(name)), 1u) << name;
  // The password screen draws everything: its texts are read from the drawing area.
  EXPECT_TRUE(description.contains(QStringLiteral("2030년 12월 31일")))
      << description.toStdString();
  EXPECT_TRUE(description.contains(QRegularExpression(QStringLiteral("(^|\\n)[0-9]{8}(\\n|$)"))));
}

TEST_F(QtKeysTest, TheMenusCopyPutsThePasswordOnTheClipboardUntilItIsTakenBack) {
  AddServices();
  COtpViewDlg view(context_, *store_, u"1001");
  Driver driver;
  driver
      .Then(
          "the password", [] { return TopIs("COtpViewDlg"); }, [] { Key(Qt::Key_F2); })
      .Then(
          "the menu", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
          [] {
            Key(Qt::Key_Down);  // the first item, 복사
            Key(Qt::Key_Return);
          })
      .Then(
          "the copy", [] { return !QGuiApplication::clipboard()->text().isEmpty(); },
          [&] { view.Window().EndDialog(DialogResult::kOk); });
  // Cleared before the run so a copy left from earlier cannot satisfy the wait for a non-empty
  // clipboard.
  QGuiApplication::clipboard()->clear();
  driver.OnGiveUp([&] { view.Window().EndDialog(DialogResult::kCancel); });
  driver.Start();
  frontEnd_.RunModal(view);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  // The clipboard must hold exactly the password the screen shows.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), view.OtpText());

  // Taken back when its time is up; what the user copied since is left alone.
  frontEnd_.CopyToClipboard(u"12345678", 100);
  QTest::qWait(400);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  frontEnd_.CopyToClipboard(u"87654321", 100);
  // The user's own text replaces the copy before its time is up; it must still be there after the
  // wait.
  QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
  QTest::qWait(400);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

TEST_F(QtKeysTest, TheIdleLockClosesAnOpenBoxAndEveryScreenUnderIt) {
  AddServices();
  // Two passes: one leaves a question box open over the password screen, itself over the list; the
  // other leaves the about box over the list.
  const bool overThePassword[] = {true, false};
  for (const bool deep : overThePassword) {
    SCOPED_TRACE(deep ? "a question over the password" : "the about box over the list");
    COtpListDlg list(context_, *store_, kPin);
    bool boxShown = false;
    Driver driver;
    if (deep) {
      driver.Then(
          "the list", [] { return testing::KeyboardIn("COtpListDlg"); },
          [] { Key(Qt::Key_Return); });
      driver.Then(
          "the password", [] { return TopIs("COtpViewDlg"); }, [] { Key(Qt::Key_F1); });
    } else {
      driver.Then(
          "the list", [] { return testing::KeyboardIn("COtpListDlg"); }, [] { Key(Qt::Key_F2); });
      driver.Then(
          "the menu", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
          [] {
            Key(Qt::Key_Down);  // RAVO란?
            Key(Qt::Key_Return);
          });
    }
    // The last step only records that a box appeared and presses nothing, so the screens stay open
    // until the idle lock fires.
    driver.Then(
        "a box, then nothing more",
        [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&] { boxShown = true; });
    // Turns on the idle lock with a setting of 1; the time checked below must be at least 900 ms
    // and under ten seconds, and the lock surfaces as ScreensLocked thrown out of RunModal.
    frontEnd_.WatchIdle(1);
    driver.OnGiveUp([&] { list.Window().EndDialog(DialogResult::kCancel); });
    driver.Start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(frontEnd_.RunModal(list), ScreensLocked);
    const auto took = std::chrono::steady_clock::now() - start;
    // Switched off at once, so the next pass and later tests run without the lock.
    frontEnd_.WatchIdle(0);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(driver.Done()) << driver.Waiting();
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
    // Nothing answered the box: the services are all there, and no screen is left open.
    EXPECT_EQ(store_->KeyCount(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(TopScreen(), nullptr);
  }
}

// A screen that draws one bold line of text into a 120 by 40 box through BufferedPaint and its own
// cache.
class TextScreen : public Screen {
 public:
  TextScreen() : Screen("TextScreen") {}
  void OnPaint(PaintTarget& target) override {
    BufferedPaint(target, cache_, [](Surface& s) {
      DrawTextBox(s, 20, kBlack, kFontWeightBold, Rect{0, 0, 120, 40}, kTextTopLeft, u"RAVO 12");
    });
  }

 private:
  PaintCache cache_;
};

// The soft keys and their popup speak the window's language; the names read out are the same.
TEST(QtSoftKeys, KeysAndTheirMenuShowTheWindowsLanguage) {
  // Makes sure the shared Qt application exists before any widget is created.
  testing::SharedFrontEnd();
  // For each language: the two soft key labels, then the texts of the menu items behind the keys,
  // separators left out, in that order.
  const std::pair<const TextTable*, std::vector<const char*>> languages[] = {
      {&EnglishTexts(), {"Quit", "Menu", "About RAVO", "Register new OTP", "Change PIN", "Help"}},
      {&KoreanTexts(), {"종료", "메뉴", "RAVO란?", "신규 OTP 등록", "비밀번호 변경", "도움말"}},
  };
  for (const auto& [texts, expected] : languages) {
    QWidget parent;
    SoftKeyBar bar(&parent, Size{240, 320}, *texts);
    // Loads the list screen's menu; the callback ignores the chosen item.
    bar.Set(*FindMenu(kMenuOtpList), [](int) {});
    std::vector<QString> shown;
    for (QPushButton* key : bar.Keys()) {
      shown.push_back(key->text());
      // What assistive technology reads for a key must be the label it shows.
      EXPECT_EQ(key->accessibleName(), key->text());
      if (auto* menu = key->findChild<QMenu*>()) {
        for (QAction* action : menu->actions()) {
          if (!action->isSeparator())
            shown.push_back(action->text());
        }
      }
    }
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i], QString::fromUtf8(expected[i]));
  }
  QWidget parent;
  SoftKeyBar okOnly(&parent, Size{240, 320}, EnglishTexts());
  // A bar with only the OK key, labelled from the English table.
  okOnly.SetOkOnly([] {});
  ASSERT_EQ(okOnly.Keys().size(), 1u);
  EXPECT_EQ(okOnly.Keys()[0]->text(), QStringLiteral("OK"));
}

TEST(QtPaint, ASelfDrawnScreenPaintsEveryDevicePixelAtRatioTwo) {
  testing::SharedFrontEnd();
  // 240 by 80 device pixels at ratio 2 make a 120 by 40 logical surface, the size the paint target
  // is given.
  QPixmap pixmap(240, 80);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::white);
  TextScreen screen;
  QStringList texts;
  {
    QPainter painter(&pixmap);
    QtPaintTarget target(painter, Size{120, 40}, &texts);
    screen.OnPaint(target);
  }
  // The paint target records each text drawn, here the single line.
  EXPECT_EQ(texts, QStringList{QStringLiteral("RAVO 12")});
  // Drawn at half the handset's pixel, not one handset pixel blown up to four: some aligned 2 x 2
  // block of the text has pixels that differ.
  const QImage image = pixmap.toImage();
  int finer = 0;
  // Visits each aligned 2 by 2 block, 120 by 40 of them, 4800 in all. Text drawn at the logical
  // size and scaled up would make every block one colour and the count zero; drawing at device
  // resolution gives some blocks mixed pixels.
  for (int y = 0; y + 1 < image.height(); y += 2) {
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb p = image.pixel(x, y);
      if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
          image.pixel(x + 1, y + 1) != p)
        ++finer;
    }
  }
  // More than 20 mixed blocks are required, so a few stray edge pixels do not pass.
  EXPECT_GT(finer, 20);
}

}  // namespace
}  // namespace ravo
