// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "IssuerProcess.h"
#include "Korean.h"
#include "TestApp.h"
#include "issue/InputCode.h"
#include "issue/RegCpList.h"
#include "issue/RegOtpDlg.h"
#include "platform/Linux.h"
#include "store/Records.h"

namespace ravo {
namespace {

using testing::BuiltProgram;
using testing::IssuerProcess;
using testing::ScriptedWindow;
using testing::TestApp;

constexpr char16_t kPin[] = u"135790";

// Paints itself whenever the exchange asks for the bar to be shown, as a blocked screen would.
class WatchedIssuance : public CRegOtpDlg {
 public:
  // Takes the service code to issue and always passes the fixed kPin, so the issuance decrypts
  // with the same PIN the fixture's store was registered with.
  WatchedIssuance(AppContext& ctx, TokenStore& store, testing::ScriptedUi& ui, std::u16string code)
      : CRegOtpDlg(ctx, store, kPin, std::move(code)), ui_(ui) {}

  // Runs the base repaint first, then paints the whole screen through the scripted UI and records
  // the second drawn text, which holds the progress label. Any paint that does not yield exactly
  // two texts records "?", so a changed layout shows up as a wrong step rather than a crash.
  void RepaintBar() override {
    CRegOtpDlg::RepaintBar();
    const std::vector<DrawnText> texts = ui_.Paint(*this);
    shown.push_back(texts.size() == 2 ? texts[1].text : u"?");
  }

  // One entry per repaint, in order. The issuance test expects exactly "20% ..." up to "100% ...",
  // five entries.
  std::vector<std::u16string> shown;

 private:
  testing::ScriptedUi& ui_;
};

// The screens on a real machine's sockets against `ravo-issuer serve` with two services.
class RegistrationServerTest : public ::testing::Test {
 protected:
  // The clock is set from the host's real time because the issuer runs as a real process and
  // stamps its replies with real time. The catalogue must be written before the issuer starts,
  // since its path is handed over on the command line.
  void SetUp() override {
    // The handset's clock agrees with the issuer's, whose replies carry its time: otherwise the
    // token rightly warns of a clock off by months.
    app_.clock.SetUnixMillis(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
    const std::string catalogue = app_.root.Path() + "/catalogue.txt";
    // Each catalogue line is code | name | contact | expiry. The 2002 expiry here is what the
    // issuance test later finds in the stored key, and what the list test's second item shows.
    std::ofstream(catalogue) << "# two services\n"
                             << "1001 | 라보은행 | 라보은행 고객센터 1588-0001 | 20301231\n"
                             << "2002 | 라보증권 | 라보증권 고객지원실 | 20291130\n";
    issuer_ = std::make_unique<IssuerProcess>(
        BuiltProgram("ravo-issuer"),
        std::vector<std::string>{"--data", app_.root.Path() + "/issuer", "--catalogue", catalogue});
    // A fatal failure in SetUp makes gtest skip the test body. The issuer's listening line is
    // streamed so that a failed start says why.
    ASSERT_TRUE(issuer_->running()) << issuer_->listeningLine();
    // Unlike app_.context, this context talks to the issuer's URL over real sockets through
    // platform_, while still sharing the test app's UI and paths.
    context_ = std::make_unique<AppContext>(
        AppContext{app_.ui, platform_, app_.context.paths, issuer_->Url()});
    store_ = app_.RegisteredStore(kPin);
  }

  // Issues `code` through the issuance screen.
  DialogResult Issue(const std::u16string& code, WatchedIssuance** watched = nullptr) {
    // Queues a firing of kIssueStartTimer for the issuance screen before it runs modally, so the
    // exchange starts from inside the modal loop.
    auto issuance = std::make_unique<WatchedIssuance>(*context_, *store_, app_.ui, code);
    app_.ui.Timer("CRegOtpDlg", kIssueStartTimer);
    const DialogResult result = app_.ui.RunModal(*issuance);
    // Moving the screen into kept_ keeps it alive after Issue returns, so the caller's pointer
    // stays valid for checking `shown`. A later call that asks for the screen replaces and
    // destroys the previous one.
    if (watched != nullptr)
      *watched = (kept_ = std::move(issuance)).get();
    return result;
  }

  TestApp app_;
  // The members are declared in dependency order: app_, sockets_ and data_ must be built before
  // platform_, which holds references to all of them.
  std::unique_ptr<SocketLayer> sockets_ = MakePosixSockets(5000);
  std::unique_ptr<DataConnection> data_ = MakeAlwaysOnDataConnection();
  Platform platform_{*app_.files, app_.clock, app_.adapters, app_.random, *sockets_, *data_};
  std::unique_ptr<IssuerProcess> issuer_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<TokenStore> store_;
  std::unique_ptr<WatchedIssuance> kept_;
};

// Items are numbered from 1 and carry the catalogue's names in catalogue order. Clicking index 1
// and confirming the prompt chooses the second service, 2002.
TEST_F(RegistrationServerTest, ListShowsTheIssuersTwoServicesAndChoosesOne) {
  CRegCpList list(*context_, *store_);
  app_.ui
      .Do("CRegCpList",
          [&](Screen&, ScriptedWindow& w) {
            const ScriptedWindow::List* l = w.FindList(kListServices);
            ASSERT_NE(l, nullptr);
            ASSERT_EQ(l->items.size(), 2u);
            EXPECT_EQ(l->items[0].text, u"1. 라보은행");
            EXPECT_EQ(l->items[1].text, u"2. 라보증권");
          })
      .ListClick("CRegCpList", kListServices, 1)
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kYes, u"[라보증권]을(를) 등록 하시겠습니까?");
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kOk);
  EXPECT_EQ(list.ChosenId(), u"2002");
}

TEST_F(RegistrationServerTest, IssuanceShowsEveryStepAndStoresTheToken) {
  WatchedIssuance* issuance = nullptr;
  ASSERT_EQ(Issue(u"2002", &issuance), DialogResult::kOk);
  // The streamed message is only evaluated when the expectation fails, so indexing the first
  // message is reached only when one exists.
  EXPECT_TRUE(app_.ui.Messages().empty()) << testing::Narrow(app_.ui.Messages()[0].text);
  EXPECT_EQ(issuance->shown, (std::vector<std::u16string>{u"20% ...", u"40% ...", u"60% ...",
                                                          u"80% ...", u"100% ..."}));
  EXPECT_TRUE(issuance->Finished());
  KeyRecord key{};
  ServiceRecord service{};
  // FindKey and FindService return 0 when the record is found. The expiry comes from the catalogue
  // line for 2002.
  ASSERT_EQ(store_->FindKey("2002", key), 0);
  ASSERT_EQ(store_->FindService("2002", service), 0);
  EXPECT_EQ(KeyExpireDate(key), "20291130");
  EXPECT_FALSE(KeyOtpSN(key).empty());
}

// Issues 1001 first. Both the typed-code path and the list path then answer with the
// already-registered message and are cancelled, so the store still holds exactly one key.
TEST_F(RegistrationServerTest, AnIssuedServiceIsRefusedOnBothPaths) {
  ASSERT_EQ(Issue(u"1001"), DialogResult::kOk);

  CInputCode input(*context_, *store_);
  app_.ui.Type("CInputCode", kEditServiceCode, u"1001")
      .Command("CInputCode", kButtonRegisterCode)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgAlreadyRegistered))
      .Cancel("CInputCode");
  EXPECT_EQ(app_.ui.RunModal(input), DialogResult::kCancel);

  CRegCpList list(*context_, *store_);
  app_.ui.ListClick("CRegCpList", kListServices, 0)
      .Command("CRegCpList", kCmdRegisterChosen)
      .Answer(MsgResult::kOk, Korean(TextId::kMsgAlreadyRegistered))
      .Command("CRegCpList", kCmdCancelList);
  EXPECT_EQ(app_.ui.RunModal(list), DialogResult::kCancel);
  EXPECT_EQ(store_->KeyCount(), 1);
}

}  // namespace
}  // namespace ravo
