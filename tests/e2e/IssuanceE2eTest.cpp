// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "IssuerProcess.h"
#include "device/HwInfo.h"
#include "issue/ServiceList.h"
#include "otp/OtpEngine.h"
#include "platform/Codepage.h"
#include "server/Catalogue.h"
#include "server/Storage.h"

namespace ravo {
namespace {

using testing::BuiltProgram;
using testing::IssuerProcess;
using testing::ProgramResult;
using testing::RunProgram;

// Formats whole seconds as twelve digits, four for the year and two each for month, day, hour and
// minute, with no separators. This is the minute text that ComputeOtp and the issuer's --time
// option take. The 16-byte buffer holds those twelve digits and the terminating NUL.
std::string UtcMinute(std::int64_t unixSeconds) {
  const CivilTime t = CivilFromUnix(unixSeconds);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return text;
}

// Each test gets its own issuer process, which keeps its data under root_/issuer next to the
// token's files from TokenOnDisk. The issuer is started after the base SetUp, because root_ comes
// from that setup.
class IssuanceE2eTest : public testing::TokenOnDisk {
 protected:
  void SetUp() override {
    TokenOnDisk::SetUp();
    issuer_ = std::make_unique<IssuerProcess>(
        BuiltProgram("ravo-issuer"), std::vector<std::string>{"--data", root_ + "/issuer"});
    // A fatal assertion in SetUp stops the test body from running, so no test talks to an issuer
    // that never announced itself.
    ASSERT_TRUE(issuer_->running()) << "no 'listening on' line: " << issuer_->listeningLine();
    // The announced address must be loopback and carry the same port that Url() builds from, so
    // the tests reach this process and no other.
    EXPECT_EQ(issuer_->listeningLine(),
              "listening on 127.0.0.1:" + std::to_string(issuer_->port()));
  }

  void TearDown() override {
    // SIGTERM ends it cleanly.
    if (issuer_) {
      // A nonzero exit status from Stop fails the test even when its body passed.
      EXPECT_EQ(issuer_->Stop(), 0);
    }
    TokenOnDisk::TearDown();
  }

  std::unique_ptr<IssuerProcess> issuer_;
};

// The list is fetched over the socket from the live issuer, and it must match the demo catalogue
// entry by entry and in the same order. The catalogue's UTF-8 text is widened for the comparison.
TEST_F(IssuanceE2eTest, ServiceListComesFromTheIssuer) {
  std::vector<ServiceEntry> entries;
  ASSERT_EQ(FetchServiceList(*sockets_, *data_, *clock_, messages_, issuer_->Url(), entries), 0);
  const auto demo = server::DemoCatalogue();
  ASSERT_EQ(entries.size(), demo.size());
  for (std::size_t i = 0; i < demo.size(); ++i) {
    EXPECT_EQ(entries[i].id, WideFromUtf8(demo[i].id));
    EXPECT_EQ(entries[i].name, WideFromUtf8(demo[i].name));
  }
  EXPECT_TRUE(messages_.shown.empty());
}

// The token's clock four minutes ahead of the machine the issuer runs on.
class AheadClock : public Clock {
 public:
  explicit AheadClock(Clock& base) : base_(base) {}
  // 240'000 ms is four minutes. Local() is left as it is, so only the Unix time the token reports
  // is skewed.
  std::int64_t UnixMillis() override { return base_.UnixMillis() + 240'000; }
  CivilTime Local() override { return base_.Local(); }

 private:
  Clock& base_;
};

TEST_F(IssuanceE2eTest, ATokenWhoseClockRunsAheadIsToldByTheIssuersDate) {
  AheadClock ahead(*clock_);
  // The platform is the fixture's own with only the clock swapped, so only this one issuance sees
  // the skew.
  Platform shifted{*files_, ahead, adapters_, *random_, *sockets_, *data_};
  ASSERT_EQ(IssueToken(shifted, messages_, issuer_->Url(), "1001", PinKey(std::string_view(kPin)),
                       *store_, progress_),
            0);
  // Issuing still succeeds; the warning about the clock is the only message shown.
  ASSERT_EQ(messages_.shown.size(), 1u) << ::testing::PrintToString(messages_.ShownTexts());
  const std::u16string& clock = messages_.shown[0].text;
  // rfind(..., 0) == 0 is a prefix test. Only the minutes and the closing words are checked,
  // because the seconds depend on how long the round trip took.
  EXPECT_EQ(clock.rfind(u"단말기 시계가 서버보다 4분 ", 0), 0u) << Utf8FromWide(clock);
  EXPECT_NE(clock.find(u"초 빠릅니다."), std::u16string::npos) << Utf8FromWide(clock);
  // In step, nothing is said.
  messages_.shown.clear();
  // This issuance uses the fixture's unshifted clock.
  ASSERT_EQ(Issue(issuer_->Url(), "2002"), 0);
  EXPECT_TRUE(messages_.shown.empty()) << ::testing::PrintToString(messages_.ShownTexts());
}

TEST_F(IssuanceE2eTest, IssuedTokenShowsPasswordsTheIssuerAccepts) {
  ASSERT_EQ(Issue(issuer_->Url(), "2002"), 0) << ::testing::PrintToString(messages_.ShownTexts());
  EXPECT_TRUE(messages_.shown.empty());
  // A successful issuance reports five progress steps and then marks itself finished.
  EXPECT_EQ(progress_.steps, 5);
  EXPECT_TRUE(progress_.finished);

  // What the next start of the token reads back.
  TokenStore reread(*files_, adapters_, *clock_, root_ + "/res", root_ + "/ico");
  // The keys and services are read back under the same PIN key, as a new start of the token would
  // read them.
  ASSERT_EQ(reread.LoadKeys(PinKey(std::string_view(kPin))), 0);
  ASSERT_EQ(reread.LoadServices(PinKey(std::string_view(kPin))), 0);
  KeyRecord key{};
  ServiceRecord service{};
  ASSERT_EQ(reread.FindKey("2002", key), 0);
  ASSERT_EQ(reread.FindService("2002", service), 0);
  // The catalogue entry at index 1 is the one compared with service "2002".
  const auto demo = server::DemoCatalogue()[1];
  // The token stores the name and help desk text in CP949, so both sides are widened before they
  // are compared.
  EXPECT_EQ(WideFromCp949(ServiceNameOf(service)), WideFromUtf8(demo.name));
  EXPECT_EQ(WideFromCp949(HelpDeskInfoOf(service)), WideFromUtf8(demo.helpDesk));
  EXPECT_EQ(KeyExpireDate(key), demo.expireDate);
  // The logo is read with a limit of 1 << 20 bytes (1 MiB) and must match the catalogue's bytes
  // exactly.
  const auto logo = files_->ReadFile(root_ + "/ico/2002.bmp", 1 << 20);
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(*logo, demo.logo);

  // The issuer kept the same seed under the serial the token stored.
  const std::string serial = KeyOtpSN(key);
  ASSERT_EQ(serial.size(), 12u);
  std::string error;
  // This opens the issuer's own storage straight from its data folder, with both optional places
  // left unset.
  const server::StoragePlaces places =
      server::PlacesOf(root_ + "/issuer", std::nullopt, std::nullopt);
  const auto pool = server::OpenStorage(places, false, 1, *files_, &error);
  ASSERT_TRUE(pool) << error;
  const auto vault = server::OpenVault(places, *pool, false, *files_, *random_, &error);
  ASSERT_TRUE(vault) << error;
  bool failed = false;
  const auto issued = pool->Acquire()->FindToken(serial, &failed);
  ASSERT_TRUE(issued.has_value());
  EXPECT_EQ(issued->service, "2002");
  const ByteView seed = KeySeed(key);
  // The seed the issuer sealed, once opened with a context tied to the serial, must be the same
  // bytes the token keeps.
  EXPECT_EQ(vault->Open(issued->sealedSeed, server::SeedContext(serial)),
            std::optional<Bytes>(Bytes(seed.begin(), seed.end())));

  // The token's password at a minute, checked by the issuer's program.
  std::uint8_t hw[kHwInfoSize] = {};
  // The hardware info comes from this machine, the same source the token used, so the passwords
  // computed here match the token's.
  ASSERT_EQ(HwInfo(*files_, adapters_, *clock_, root_ + "/res", hw), 0);
  const std::string minute = UtcMinute(clock_->UnixMillis() / 1000);
  // The two passwords are for the same minute and differ only in ComputeOtp's third argument.
  const std::string otp = ComputeOtp(seed, minute, 0, hw);
  const std::string next = ComputeOtp(seed, minute, 1, hw);
  const std::vector<std::string> base = {BuiltProgram("ravo-issuer"),
                                         "verify",
                                         "--data",
                                         root_ + "/issuer",
                                         "--serial",
                                         serial,
                                         "--time",
                                         minute};
  // Each call copies the base arguments, appends --otp, and runs the issuer as a separate process
  // on the same data folder.
  auto verify = [&base](const std::string& password) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), {"--otp", password});
    return RunProgram(argv);
  };
  const ProgramResult good = verify(otp);
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.out, "valid\n");
  EXPECT_EQ(verify(next).exitCode, 0);
  // Reversing the password gives a different one unless it reads the same both ways. For example,
  // "123321" reversed is itself, so "000000" is used instead. That string differs from the
  // password because the password's first digit is '1'.
  const std::string wrong = std::string(otp.rbegin(), otp.rend()) == otp
                                ? std::string(otp.size(), otp[0] == '0' ? '1' : '0')
                                : std::string(otp.rbegin(), otp.rend());
  const ProgramResult bad = verify(wrong);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "invalid\n");
  // A password is accepted once.
  const ProgramResult again = verify(otp);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, "replayed\n");
  // Without --time the issuer takes its own clock, which is the token's; the token's next
  // generation is new.
  const ProgramResult now = RunProgram(
      {BuiltProgram("ravo-issuer"), "verify", "--data", root_ + "/issuer", "--serial", serial,
       "--otp", ComputeOtp(seed, UtcMinute(clock_->UnixMillis() / 1000), 2, hw)});
  // This uses the third argument 2, not the 0 and 1 already checked.
  EXPECT_EQ(now.exitCode, 0) << now.err;
}

TEST_F(IssuanceE2eTest, IssuerRefusalReachesTheUserWrapped) {
  // Comparing snapshots taken before and after proves that a refused issuance writes nothing to
  // the token's store.
  const auto before = Snapshot();
  // The issuer does not know service "9999", so issuing ends with kIssueRejectedHello and one
  // message. That message wraps the issuer's own Korean words in the token's sentence.
  EXPECT_EQ(Issue(issuer_->Url(), "9999"), kIssueRejectedHello);
  ASSERT_EQ(messages_.shown.size(), 1u);
  const std::u16string text = messages_.shown[0].text;
  EXPECT_EQ(text.rfind(u"RAVO 키발급 중 오류(", 0), 0u) << Utf8FromWide(text);
  EXPECT_NE(text.find(u"등록되지 않은 서비스"), std::u16string::npos) << Utf8FromWide(text);
  EXPECT_EQ(Snapshot(), before);
}

// In English the token's sentence is English and the issuer's own words stand as it sent them.
TEST_F(IssuanceE2eTest, InEnglishTheIssuersOwnWordsStandAsReceived) {
  // Only the token's texts are switched to English; the issuer still answers in Korean.
  messages_.texts = &EnglishTexts();
  EXPECT_EQ(Issue(issuer_->Url(), "9999"), kIssueRejectedHello);
  ASSERT_EQ(messages_.shown.size(), 1u);
  const std::u16string text = messages_.shown[0].text;
  EXPECT_EQ(text.rfind(u"An error (", 0), 0u) << Utf8FromWide(text);
  EXPECT_NE(text.find(u"등록되지 않은 서비스"), std::u16string::npos) << Utf8FromWide(text);
  EXPECT_NE(text.find(u") occurred while issuing the RAVO key. Please try again later."),
            std::u16string::npos)
      << Utf8FromWide(text);
}

}  // namespace
}  // namespace ravo
