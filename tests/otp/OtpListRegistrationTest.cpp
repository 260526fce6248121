// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "IssuerProcess.h"
#include "Korean.h"
#include "TestApp.h"
#include "issue/InputCode.h"
#include "issue/RegCpList.h"
#include "issue/RegOtpDlg.h"
#include "issue/RegSvcDlg.h"
#include "otp/OtpListDlg.h"
#include "otp/OtpViewDlg.h"
#include "platform/Codepage.h"
#include "platform/Linux.h"
#include "store/Records.h"

namespace ravo {
namespace {

using testing::BuiltProgram;
using testing::IssuerProcess;
using testing::ScriptedWindow;
using testing::TestApp;

constexpr char16_t kPin[] = u"135790";
constexpr char kList[] = "COtpListDlg";

// The list's registration on a real machine's sockets against `ravo-issuer serve`.
class OtpListRegistrationTest : public ::testing::Test {
 protected:
  // The clock is set before anything else so the issuer's replies are checked against the real
  // time. The issuer must be running before the context is built, because the context takes the
  // issuer's URL. A fatal assertion here stops the test body from running.
  void SetUp() override {
    // The handset's clock agrees with the issuer's, whose replies carry its time: otherwise the
    // token rightly warns of a clock off by months.
    app_.clock.SetUnixMillis(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
    // The issuer keeps its data in the subfolder "i" of this fixture's app root, beside the
    // handset's own files.
    issuer_ = std::make_unique<IssuerProcess>(
        BuiltProgram("ravo-issuer"), std::vector<std::string>{"--data", app_.root.Path() + "/i"});
    // On failure, the issuer's listening line is printed, so a start-up problem shows in the test
    // output.
    ASSERT_TRUE(issuer_->running()) << issuer_->listeningLine();
    // Built from the issuer's URL, this context makes registration go over the sockets in
    // platform_ to the live issuer process.
    context_ = std::make_unique<AppContext>(
        AppContext{app_.ui, platform_, app_.context.paths, issuer_->Url()});
    // The store is registered with kPin, the same PIN the list is opened with in the test body.
    store_ = app_.RegisteredStore(kPin);
  }

  // Members are initialised in declaration order and destroyed in reverse. platform_ refers to
  // members of app_ and to *sockets_ and *data_, so those must be declared above it.
  TestApp app_;
  std::unique_ptr<SocketLayer> sockets_ = MakePosixSockets(5000);
  std::unique_ptr<DataConnection> data_ = MakeAlwaysOnDataConnection();
  Platform platform_{*app_.files, app_.clock, app_.adapters, app_.random, *sockets_, *data_};
  // The issuer, context and store are declared after platform_, so they are destroyed before the
  // platform they depend on.
  std::unique_ptr<IssuerProcess> issuer_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<TokenStore> store_;
};

// The script is consumed in order as screens open. It registers service code 2002 through the code
// entry screen and fires the issue timer. It captures the serial screen's paint and the password
// view's text, then returns to the list.
TEST_F(OtpListRegistrationTest, ANewServiceShowsItsSerialThenItsPasswordThenJoinsTheList) {
  COtpListDlg list(*context_, *store_, kPin);
  std::vector<DrawnText> serialTexts;
  std::u16string password;
  // The first Answer accepts the register prompt that the list raises on an empty store.
  app_.ui.Answer(MsgResult::kYes, Korean(TextId::kRegisterPrompt))
      .Command("CRegSvcDlg", kButtonServiceCode)
      .Type("CInputCode", kEditServiceCode, u"2002")
      .Command("CInputCode", kButtonRegisterCode)
      .Timer("CRegOtpDlg", kIssueStartTimer)
      .Do("COtpSerialDlg", [&](Screen& s, ScriptedWindow&) { serialTexts = app_.ui.Paint(s); })
      .Ok("COtpSerialDlg")
      .Do("COtpViewDlg",
          [&](Screen& s, ScriptedWindow&) { password = static_cast<COtpViewDlg&>(s).OtpText(); })
      .Command("COtpViewDlg", kCmdBackToList)
      .Do(kList,
          [&](Screen&, ScriptedWindow& w) {
            // After the first registration, the token list must hold exactly the one new entry,
            // named after the issuer's service.
            const ScriptedWindow::List* l = w.FindList(kListTokens);
            ASSERT_NE(l, nullptr);
            ASSERT_EQ(l->items.size(), 1u);
            EXPECT_EQ(l->items[0].text, u"라보증권");
            // The issuer's logo, read back from the icon folder.
            const std::optional<Bitmap> logo = l->ImageOf(0);
            ASSERT_TRUE(logo);
            // A non-zero pixel at (22,22) shows that a drawn image came back, not an empty bitmap.
            EXPECT_NE(logo->At(22, 22), 0u);
          })
      // Picked from the list, the OK key asks, declined: nothing is issued.
      .Command(kList, kCmdRegisterNew)
      .Command("CRegSvcDlg", kButtonServiceList)
      .ListClick("CRegCpList", kListServices, 0)
      .Ok("CRegCpList")
      .Answer(MsgResult::kNo, u"[라보은행]을(를) 등록 하시겠습니까?")
      .Command("CRegCpList", kCmdCancelList)
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes);
  // Quitting ends the modal loop by throwing ProgramEnded. ScriptDone then checks that every
  // scripted step was consumed.
  EXPECT_THROW(app_.ui.RunModal(list), testing::ProgramEnded);
  EXPECT_TRUE(app_.ui.ScriptDone());

  KeyRecord key{};
  // FindKey returns 0 when the key for code 2002 is found.
  ASSERT_EQ(store_->FindKey("2002", key), 0);
  // The serial screen paints two texts: the service name with its label, then the serial.
  ASSERT_EQ(serialTexts.size(), 2u);
  EXPECT_EQ(serialTexts[0].text, u"라보증권\n일련번호");
  const std::string sn = KeyOtpSN(key);
  ASSERT_GE(sn.size(), 12u);
  // The serial shows as three dash-separated groups of four. For example, "123456789012" is shown
  // as "1234-5678-9012", converted from CP949 to wide text.
  EXPECT_EQ(serialTexts[1].text,
            WideFromCp949(sn.substr(0, 4) + "-" + sn.substr(4, 4) + "-" + sn.substr(8, 4)));
  EXPECT_EQ(password.size(), 8u);
  // The declined second attempt must add no key and must not open the issuing dialog a second
  // time.
  EXPECT_EQ(store_->KeyCount(), 1);
  EXPECT_EQ(std::count(app_.ui.Opened().begin(), app_.ui.Opened().end(), "CRegOtpDlg"), 1);
}

}  // namespace
}  // namespace ravo
