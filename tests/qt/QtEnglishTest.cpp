// SPDX-License-Identifier: Apache-2.0
// The Qt window in English: the message boxes' buttons and the names read out for the fields.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "QtFixture.h"
#include "pin/RegPinDlg.h"

namespace ravo {
namespace testing {

// This program's single Qt application is built with the English text table, because the fixture
// asks for this table when it first makes the front end.
const TextTable& WindowLanguage() {
  return EnglishTexts();
}

}  // namespace testing

namespace {

using testing::Driver;

// Shows a box and presses the button labelled `press`; the labels the box had.
QStringList Buttons(MsgButtons buttons, const QString& press, MsgResult& answer) {
  // This is fetched before the Driver starts because the first call creates the application, which
  // the driver's QTimer::singleShot needs.
  QtFrontEnd& frontEnd = testing::SharedFrontEnd();  // the application, before any timer
  QStringList labels;
  Driver driver;
  driver.Then(
      "the box", [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
      [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QPushButton* target = nullptr;
        // Every label is collected whether it matches or not, so the result is the box's full set
        // of buttons.
        for (QAbstractButton* b : box->buttons()) {
          labels << b->text();
          if (b->text() == press)
            target = qobject_cast<QPushButton*>(b);
        }
        // When no button carries the wanted label, the box is closed instead, so MessageBox still
        // returns and the label comparison fails rather than the test hanging.
        if (target != nullptr)
          target->click();
        else
          box->close();
      });
  driver.Start();
  // MessageBox runs its own modal loop, and the driver's timer fires inside that loop, finds the
  // box and presses the button.
  answer = frontEnd.MessageBox(u"Quit RAVO?", buttons, MsgIcon::kQuestion);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  // Sorting keeps the comparison independent of the order in which Qt lays the buttons out.
  labels.sort();
  return labels;
}

TEST(QtEnglish, MessageBoxesHaveTheLanguagesButtons) {
  MsgResult answer = MsgResult::kOk;
  EXPECT_EQ(Buttons(MsgButtons::kYesNo, QStringLiteral("No"), answer),
            (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
  EXPECT_EQ(answer, MsgResult::kNo);
  EXPECT_EQ(Buttons(MsgButtons::kYesNo, QStringLiteral("Yes"), answer),
            (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
  EXPECT_EQ(answer, MsgResult::kYes);
  EXPECT_EQ(Buttons(MsgButtons::kOk, QStringLiteral("OK"), answer),
            QStringList{QStringLiteral("OK")});
  EXPECT_EQ(answer, MsgResult::kOk);
}

class QtEnglishScreens : public testing::QtScreenTest {};

TEST_F(QtEnglishScreens, PinFieldsAreReadOutInEnglish) {
  CRegPinDlg registration(context_);
  QStringList names;
  Driver driver;
  driver.Then(
      "the registration", [] { return testing::TopIs("CRegPinDlg"); },
      [&] {
        for (QLineEdit* edit : testing::TopScreen()->findChildren<QLineEdit*>())
          names << edit->accessibleName();
        // Cancelling once the names are read ends the dialog, which lets RunModal below return.
        registration.Window().EndDialog(DialogResult::kCancel);
      });
  // If the registration screen never comes up, this ends the dialog so that RunModal returns and
  // the test fails instead of waiting.
  driver.OnGiveUp([&] { registration.Window().EndDialog(DialogResult::kCancel); });
  driver.Start();
  frontEnd_.RunModal(registration);
  EXPECT_TRUE(driver.Done()) << driver.Waiting();
  names.sort();
  // The screen has exactly two line edits, and their accessible names are the English ones.
  EXPECT_EQ(names, (QStringList{QStringLiteral("PIN 1"), QStringLiteral("PIN 2")}));
}

}  // namespace
}  // namespace ravo
