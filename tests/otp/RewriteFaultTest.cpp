// SPDX-License-Identifier: Apache-2.0
// Every rewrite of the store as the user sets it off (deletion, registration's two saves, PIN
// change, the failure count of the PIN check, the salvage of a damaged key file), run on a disk
// that fails, once or from then on, at every create, write, fsync, close, rename, unlink and
// directory fsync in turn, and that stops the program after every change in turn. After each, the
// next start opens the store with exactly one of the old and new PIN and finds exactly the old or
// the new services, and what the user was told matches what is on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FakeRandom.h"
#include "FixedClock.h"
#include "Korean.h"
#include "ScreenFixtures.h"
#include "ScriptedSockets.h"
#include "ScriptedUi.h"
#include "app/AppContext.h"
#include "app/ScreenFlow.h"
#include "app/Texts.h"
#include "crypto/Base64.h"
#include "crypto/Rsa.h"
#include "issue/Form.h"
#include "issue/IssueToken.h"
#include "otp/OtpListDlg.h"
#include "otp/OtpViewDlg.h"
#include "pin/ChkPinDlg.h"
#include "pin/ModPinDlg.h"
#include "pin/PinChange.h"

namespace ravo {
namespace {

using Op = FakeFileSystem::Op;
using testing::ProgramEnded;
using testing::ScriptedUi;
using testing::ScriptError;

// Text the PIN check shows after the first wrong PIN, with the count at one; the failure-count
// check takes it as the report that the count was saved.
const std::u16string kWrongPinOnce = u"비밀번호가 올바르지 않습니다. 오류횟수(1)";

constexpr char16_t kPin[] = u"135790";
constexpr char16_t kNewPin[] = u"864209";
constexpr char kUrl[] = "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2";
// Service codes the store holds before any rewrite, after registering 3003, and after deleting the
// first listed service, 1001.
const std::vector<std::string> kBefore{"1001", "2002"};
const std::vector<std::string> kRegistered{"1001", "2002", "3003"};
const std::vector<std::string> kDeleted{"2002"};

// Answers the messages that say how a rewrite went and records them; everything else follows
// the script.
class ReportingUi : public ScriptedUi {
 public:
  explicit ReportingUi(std::vector<std::u16string> reports) : reports_(std::move(reports)) {}
  // Texts in reports_ are answered OK here without using a script step, because whether they
  // appear depends on where the fault falls. Each one is appended to reported in the order shown.
  MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) override {
    if (std::find(reports_.begin(), reports_.end(), text) != reports_.end()) {
      reported.emplace_back(text);
      return MsgResult::kOk;
    }
    return ScriptedUi::MessageBox(text, buttons, icon);
  }
  // True if text was among the messages intercepted so far.
  bool Told(std::u16string_view text) const {
    return std::find(reported.begin(), reported.end(), text) != reported.end();
  }

  std::vector<std::u16string> reported;

 private:
  std::vector<std::u16string> reports_;
};

// IssueToken needs a progress sink, and this one ignores every update.
class NoProgress : public IssuanceProgress {
 public:
  void InvalidateScreen() override {}
  void StepProgress() override {}
  void RepaintBar() override {}
  void InvalidatePercentText() override {}
  void MarkFinished() override {}
};

// The user's machine: a registered PIN and two services on a disk with faults, the main store
// loaded as the start-up leaves it.
struct Machine {
  static constexpr char kRoot[] = "/data/ravo";

  // Members are built in declaration order, so platform must follow files, clock, adapters,
  // random, sockets and data, and context must follow ui and platform, for their references to
  // point at built objects.
  explicit Machine(std::vector<std::u16string> reports)
      : clock(1'781'000'000'000, 9 * 3600),
        platform{files, clock, adapters, random, sockets, data},
        ui(std::move(reports)),
        context{ui, platform, AppPaths{kRoot}, kUrl} {
    // Only /data exists at first; CreateDirectories makes the store directories.
    files.AddDirectory("/data");
    adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    // A first store writes the PIN and both services, with seed bytes 1 and 2 and serial "SN" plus
    // the code. A second store then loads auth, keys and services as a start-up would, and the
    // rewrites act on that one.
    auto first = MakeStore();
    const PinKey pin(kPin);
    EXPECT_EQ(first->CreateDirectories(), 0);
    EXPECT_EQ(first->RegisterPin(pin), 0);
    for (std::size_t i = 0; i < kBefore.size(); ++i) {
      EXPECT_TRUE(testing::AddToken(*first, pin,
                                    {kBefore[i], "Name", "SN" + kBefore[i], "20301231", "Help",
                                     static_cast<std::uint8_t>(i + 1)}));
    }
    store = MakeStore();
    store->LoadAuth();
    store->LoadKeys(pin);
    store->LoadServices(pin);
  }

  std::unique_ptr<TokenStore> MakeStore() {
    return std::make_unique<TokenStore>(files, adapters, clock, context.paths.StoreDirectory(),
                                        context.paths.IconDirectory());
  }
  std::string StorePath(const char* name) const {
    return context.paths.StoreDirectory() + "/" + name;
  }

  FakeFileSystem files;
  FixedClock clock;
  FakeNetAdapters adapters;
  FakeRandom random{5};
  testing::ScriptedSockets sockets;
  testing::FakeDataConnection data;
  Platform platform;
  ReportingUi ui;
  AppContext context;
  std::unique_ptr<TokenStore> store;
  Bytes damaged;                   // the salvage's damaged key file
  std::vector<std::string> shown;  // the services the list opened with
};

// The services the next start finds under `pin`, each with its key.
std::vector<std::string> ServicesOnDisk(Machine& m, const std::u16string& pin) {
  // A fresh store reading from the disk stands in for the next start of the program.
  auto next = m.MakeStore();
  EXPECT_EQ(next->LoadKeys(PinKey(pin)), 0);
  EXPECT_EQ(next->LoadServices(PinKey(pin)), 0);
  std::vector<std::string> codes;
  ServiceRecord s{};
  // ServiceAt returns nonzero past the last service, which ends the walk.
  for (int i = 0; next->ServiceAt(i, s) == 0; ++i) {
    KeyRecord k{};
    EXPECT_EQ(next->FindKey(ServiceCodeOf(s), k), 0);
    EXPECT_EQ(KeyOtpSN(k), "SN" + ServiceCodeOf(s)) << "the key record is whole";
    codes.push_back(ServiceCodeOf(s));
  }
  return codes;
}

// Generated once per process and reused by every registration run; the scripted key-exchange reply
// publishes its modulus and exponent.
const RsaPrivateKey& ServerKey() {
  static const RsaPrivateKey key = *RsaPrivateKey::Generate(1024);
  return key;
}

// reports are the outcome messages ReportingUi answers itself. prepare alters the machine before
// any fault is armed.
struct Rewrite {
  const char* name;
  std::vector<std::u16string> reports;
  std::function<void(Machine&)> prepare;
  // As the user does it; it may end the program.
  std::function<void(Machine&)> run;
  // After the next start of the program, with the disk working again.
  std::function<void(Machine&)> check;
};

// Lets gtest print a parameter by its name.
void PrintTo(const Rewrite& rewrite, std::ostream* out) {
  *out << rewrite.name;
}

// Each check reads what the user was told from ui.reported, then requires the disk to match that
// outcome and no other.
std::vector<Rewrite> Rewrites() {
  return {
      {"deletion",
       {Korean(TextId::kMsgDeleteFailed)},
       [](Machine&) {},
       [](Machine& m) {
         // Click row 0 (service 1001), confirm deletion on the view, then quit the list and
         // confirm.
         COtpListDlg list(m.context, *m.store, kPin);
         m.ui.ListClick("COtpListDlg", kListTokens, 0)
             .Command("COtpViewDlg", kCmdDeleteOtp)
             .Answer(MsgResult::kYes, Korean(TextId::kDeletePrompt))
             .Command("COtpListDlg", kCmdQuit)
             .Answer(MsgResult::kYes, Korean(TextId::kQuitPrompt));
         m.ui.RunToEnd(list);
       },
       [](Machine& m) {
         // No delete-failed report means the deletion must be on disk.
         const bool deleted = !m.ui.Told(Korean(TextId::kMsgDeleteFailed));
         EXPECT_EQ(ServicesOnDisk(m, kPin), deleted ? kDeleted : kBefore);
       }},
      {"registration",
       {Korean(TextId::kMsgIssueE30)},
       [](Machine& m) {
         const RsaPrivateKey& key = ServerKey();
         const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
         // The first reply answers the key exchange with a status, nonce, session and the server
         // key's modulus and exponent, each base64- then URL-encoded. The second reply carries the
         // new service's details and logo.
         m.sockets.AddReply(
             ok + "StatusCode=0&ServerNonce=" + UrlEncode("c2VydmVyIG5vbmNlIGJ5dGVz") +
             "&SessionID=S1" + "&ExchangeKey.N=" + UrlEncode(Base64Encode(key.Modulus())) +
             "&ExchangeKey.E=" + UrlEncode(Base64Encode(key.PublicExponent())));
         m.sockets.AddReply(ok +
                            "StatusCode=0&ServiceName=Third&OtpSN=SN3003&HelpDeskInfo=Help"
                            "&ExpireDate=20301231&ServiceLogo=" +
                            UrlEncode(Base64Encode(AsBytes("BM logo"))));
       },
       [](Machine& m) {
         NoProgress progress;
         IssueToken(m.platform, m.ui, kUrl, "3003", PinKey(kPin), *m.store, progress);
       },
       [](Machine& m) {
         // Registration counts as done only if no failure message was shown.
         const bool issued = m.ui.reported.empty();
         EXPECT_EQ(ServicesOnDisk(m, kPin), issued ? kRegistered : kBefore);
       }},
      {"PIN change",
       {Korean(TextId::kPinChangedMessage), Korean(TextId::kPinChangeFailedMessage)},
       [](Machine&) {},
       [](Machine& m) {
         m.ui.Type("CModPinDlg", kModPinCurrentField, kPin)
             .Type("CModPinDlg", kModPinNewField, kNewPin)
             .Ok("CModPinDlg");
         std::u16string pin = kPin;
         // ChangePinStep updates pin in place, and it must hold the new PIN exactly when the
         // success message was shown.
         ChangePinStep(m.context, *m.store, pin);
         EXPECT_EQ(pin, m.ui.Told(Korean(TextId::kPinChangedMessage)) ? kNewPin : kPin);
       },
       [](Machine& m) {
         // Exactly one of the success and failure messages was reported.
         ASSERT_EQ(m.ui.reported.size(), 1u);
         const bool changed = m.ui.Told(Korean(TextId::kPinChangedMessage));
         auto next = m.MakeStore();
         EXPECT_EQ(next->FilesExist(), 1);
         const bool oldOpens = next->VerifyPin(PinKey(kPin)) == 0;
         const bool newOpens = next->VerifyPin(PinKey(kNewPin)) == 0;
         EXPECT_NE(oldOpens, newOpens) << "exactly one PIN opens the store";
         EXPECT_EQ(newOpens, changed);
         EXPECT_EQ(ServicesOnDisk(m, changed ? kNewPin : kPin), kBefore);
       }},
      {"failure count",
       {kWrongPinOnce, Korean(TextId::kDamagedKeyMessage)},
       [](Machine&) {},
       [](Machine& m) {
         CChkPinDlg check(m.context);
         // One wrong PIN, 000000, then cancel and confirm quitting. The first failure must either
         // show count one or be reported as a damaged key.
         m.ui.Type("CChkPinDlg", kChkPinField, u"000000")
             .Ok("CChkPinDlg")
             .Cancel("CChkPinDlg")
             .Answer(MsgResult::kYes, Korean(TextId::kQuitPrompt));
         m.ui.RunToEnd(check);
       },
       [](Machine& m) {
         ASSERT_EQ(m.ui.reported.size(), 1u);
         const bool counted = m.ui.Told(kWrongPinOnce);
         auto next = m.MakeStore();
         ASSERT_EQ(next->LoadAuth(), 0);
         // The failure count on disk is 1 exactly when count one was shown, and the right PIN
         // still opens the store either way.
         EXPECT_EQ(next->FailureCount(), counted ? 1 : 0);
         EXPECT_EQ(next->VerifyPin(PinKey(kPin)), 0);
         EXPECT_EQ(ServicesOnDisk(m, kPin), kBefore);
       }},
      {"salvage",
       {Korean(TextId::kDamagedListMessage)},
       [](Machine& m) {
         // The second key record is cut short.
         m.damaged = *m.files.Contents(m.StorePath(kKeyFileName));
         m.damaged.pop_back();
         // m.damaged keeps the cut contents so the check can look for them after the salvage.
         m.files.AddFile(m.StorePath(kKeyFileName), m.damaged);
       },
       [](Machine& m) {
         // Views that enter kPin at the PIN check and, at the list, record the services it opened
         // with before leaving with kCancel.
         class Views : public FlowViews {
          public:
           explicit Views(Machine& m) : m_(m) {}
           void ShowIntro() override {}
           std::optional<std::u16string> ShowPinCheck() override { return kPin; }
           std::optional<std::u16string> ShowPinRegistration() override { return {}; }
           DialogResult ShowOtpList(std::u16string&, TokenStore& store) override {
             ServiceRecord s{};
             for (int i = 0; store.ServiceAt(i, s) == 0; ++i)
               m_.shown.push_back(ServiceCodeOf(s));
             return DialogResult::kCancel;
           }

          private:
           Machine& m_;
         } views(m);
         auto store = m.MakeStore();
         ScreenFlow flow(m.ui, views, *store);
         // ProgramEnded is how the flow stops, whether by a scripted stop or by quitting; either
         // way the disk is left as it is for the check.
         try {
           flow.Start();
         } catch (const ProgramEnded&) {
         }
       },
       [](Machine& m) {
         EXPECT_EQ(m.ui.reported, std::vector<std::u16string>{Korean(TextId::kDamagedListMessage)});
         EXPECT_EQ(m.shown, std::vector<std::string>{"1001"});
         // The damaged bytes are somewhere: still in place, or in a copy beside it.
         const std::string key = m.StorePath(kKeyFileName);
         bool kept = m.files.Contents(key) == m.damaged;
         // A copy counts if its name starts with the key file name plus ".damaged" and does not
         // end in ".tmp". Each such copy must hold the damaged bytes exactly.
         for (const std::string& name : m.files.List(m.context.paths.StoreDirectory())) {
           if (name.starts_with(std::string(kKeyFileName) + ".damaged") &&
               !name.ends_with(".tmp")) {
             EXPECT_EQ(m.files.Contents(m.context.paths.StoreDirectory() + "/" + name), m.damaged);
             kept = true;
           }
         }
         EXPECT_TRUE(kept) << "the damaged key file is nowhere";
         // The next start goes on where this one stopped.
         auto next = m.MakeStore();
         next->LoadKeys(PinKey(kPin));
         next->LoadServices(PinKey(kPin));
         // If the salvage stopped before finishing, the next start still finds the list damaged
         // and runs it again.
         if (next->ListDamaged()) {
           EXPECT_EQ(next->SalvageLists(PinKey(kPin)), 0);
         }
         EXPECT_EQ(ServicesOnDisk(m, kPin), std::vector<std::string>{"1001"});
       }},
  };
}

// kOps and kOpNames are parallel: index k of one names index k of the other in the traces.
constexpr Op kOps[] = {Op::kCreate, Op::kWrite,  Op::kSync,    Op::kClose,
                       Op::kRename, Op::kRemove, Op::kDirSync, Op::kMkdir};
constexpr const char* kOpNames[] = {"create", "write",  "fsync",     "close",
                                    "rename", "unlink", "dir fsync", "mkdir"};

// One run of the rewrite with `fault` switched on just before it; then the next start.
void RunOnce(const Rewrite& rewrite, const std::function<void(FakeFileSystem&)>& fault,
             std::array<int, std::size(kOps)>* calls = nullptr) {
  // Each run starts from a new machine, so runs share nothing but ServerKey.
  Machine m(rewrite.reports);
  rewrite.prepare(m);
  // prepare runs before faults are cleared and armed, so its own writes never fail.
  m.files.ClearFaults();
  fault(m.files);
  try {
    rewrite.run(m);
  } catch (const ProgramEnded&) {
  } catch (const ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
  // Only the fault-free run passes calls, recording how often each operation ran; those counts
  // bound the faults tried.
  if (calls != nullptr) {
    for (std::size_t i = 0; i < std::size(kOps); ++i)
      (*calls)[i] = m.files.Calls(kOps[i]);
  }
  // Faults are cleared so the check reads a working disk, as on the next start.
  m.files.ClearFaults();
  rewrite.check(m);
}

class RewriteFaults : public ::testing::TestWithParam<Rewrite> {};

TEST_P(RewriteFaults, EveryFailingCallLeavesOldOrNewAsTheUserWasTold) {
  const Rewrite& rewrite = GetParam();
  std::array<int, std::size(kOps)> calls{};
  {
    SCOPED_TRACE("no fault");
    RunOnce(
        rewrite, [](FakeFileSystem&) {}, &calls);
  }
  // If the fault-free run made three renames, rename faults are tried at #1, #2 and #3, each once
  // and then sticky: six runs.
  for (std::size_t k = 0; k < std::size(kOps); ++k) {
    for (int n = 1; n <= calls[k]; ++n) {
      for (const bool sticky : {false, true}) {
        SCOPED_TRACE(std::string(kOpNames[k]) + " #" + std::to_string(n) +
                     (sticky ? " and every later one" : " once"));
        RunOnce(rewrite, [&](FakeFileSystem& files) { files.FailNth(kOps[k], n, sticky); });
      }
    }
  }
}

TEST_P(RewriteFaults, StoppingAfterAnyChangeLeavesOldOrNewAsTheUserWasTold) {
  const Rewrite& rewrite = GetParam();
  std::array<int, std::size(kOps)> calls{};
  RunOnce(
      rewrite, [](FakeFileSystem&) {}, &calls);
  int changes = 0;
  for (const int c : calls)
    changes += c;
  ASSERT_GT(changes, 0);
  // n runs from 0, which stops before any change, up to changes, which leaves the run whole.
  for (int n = 0; n <= changes; ++n) {
    SCOPED_TRACE("stopped after " + std::to_string(n) + " of " + std::to_string(changes));
    RunOnce(rewrite, [&](FakeFileSystem& files) { files.StopAfter(n); });
  }
}

// gtest parameter names may hold only letters, digits and underscores, so "PIN change" becomes
// PIN_change.
INSTANTIATE_TEST_SUITE_P(Store, RewriteFaults, ::testing::ValuesIn(Rewrites()),
                         [](const ::testing::TestParamInfo<Rewrite>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace ravo
