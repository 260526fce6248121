// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "FixedClock.h"
#include "Korean.h"
#include "RecordingMessageBoxes.h"
#include "ScriptedSockets.h"
#include "issue/ServerClock.h"
#include "issue/ServiceList.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using testing::FakeDataConnection;
using testing::RecordingMessageBoxes;
using testing::ScriptedSockets;

constexpr std::int64_t kNov6th1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// The IMF-fixdate of a Unix time, as a server writes it.
std::string HttpDate(std::int64_t seconds) {
  // gmtime_r gives the UTC fields. In the default "C" locale, strftime's %a and %b give the
  // English day and month names that HTTP dates use.
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// The cases cover the three accepted forms: IMF-fixdate, the dashed form with a full day name and
// a two-digit year, and the asctime form with a space-padded day. The rejects are a one-digit day,
// a zone other than GMT, trailing text, 31 November, 29 February of a non-leap year, hour 24,
// minute 60, an unknown month, a two-digit year in the IMF form, and ISO 8601.
TEST(ServerClock, ReadsTheThreeHttpDateForms) {
  const struct {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6th1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6th1994},
      {"Sun Nov  6 08:49:37 1994", kNov6th1994},
      {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
      {"Fri, 31 Dec 2038 23:59:59 GMT", 2177452799},
      {"Monday, 01-Jan-01 00:00:00 GMT", 978307200},  // a two-digit year below 70 is 20xx
      {"", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Wed, 29 Feb 2023 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nvm 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHttpDate(c.text), c.seconds);
  }
  // Every day of a few years round-trips through the form servers write.
  for (std::int64_t t = 946684800; t < 1100000000; t += 86400 + 3637)
    ASSERT_EQ(ParseHttpDate(HttpDate(t)), t) << HttpDate(t);
}

// The "date" field matches "Date" in any case, and the spaces around its value are trimmed.
// "X-Date" does not match, because names are compared whole rather than as suffixes.
TEST(ServerClock, FindsAHeaderFieldByNameInAnyCase) {
  const std::string header =
      "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\ndate:   Sun, 06 Nov 1994 08:49:37 GMT "
      "\r\nX-Date: no\r\n\r\n";
  EXPECT_EQ(FindHeaderField(header, "Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FindHeaderField(header, "content-type"), "text/plain");
  EXPECT_EQ(FindHeaderField(header, "Server"), std::nullopt);
  // The status line is not a field, whatever it says.
  EXPECT_EQ(FindHeaderField("Date: x\nServer: y\n\n", "Date"), std::nullopt);
  EXPECT_EQ(FindHeaderField("HTTP/1.0 200 OK\nServer: y\n\n", "Server"), "y");
}

// Offsets up to 30 seconds either way say nothing. A positive offset means the handset is ahead
// ("빠릅니다"), a negative one means it is behind ("느립니다"). Minutes are not folded into hours: 3725
// seconds is 62 minutes 5 seconds.
TEST(ServerClock, SaysHowFarAndWhichWayBeyondThirtySeconds) {
  const std::u16string advice = u"\n시계를 맞추지 않으면 OTP 비밀번호가 맞지 않을 수 있습니다.";
  const struct {
    std::int64_t ahead;
    std::optional<std::u16string> text;
  } cases[] = {
      {0, std::nullopt},
      {30, std::nullopt},
      {-30, std::nullopt},
      {31, u"단말기 시계가 서버보다 0분 31초 빠릅니다." + advice},
      {300, u"단말기 시계가 서버보다 5분 0초 빠릅니다." + advice},
      {-305, u"단말기 시계가 서버보다 5분 5초 느립니다." + advice},
      {-3725, u"단말기 시계가 서버보다 62분 5초 느립니다." + advice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    EXPECT_EQ(ClockMessage(KoreanTexts(), c.ahead), c.text);
  }
}

class ClockAfterServiceListTest : public ::testing::Test {
 protected:
  // The fixture's handset clock is kNow seconds plus 999 ms. The tests expect offsets of exactly
  // 300 and ±30, so the milliseconds must be dropped rather than rounded. Rounding would make the
  // first offset 301, "5분 1초", and turn the +30 case into a 31-second warning.
  static constexpr std::int64_t kNow = 1'700'000'000;

  int Fetch(const std::string& headerLines, const std::string& body) {
    // The header lines go between the status line and the blank line that ends the header.
    sockets_.AddReply("HTTP/1.0 200 OK\r\n" + headerLines + "\r\n" + body);
    return FetchServiceList(sockets_, data_, clock_, messages_,
                            "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2", entries_);
  }

  ScriptedSockets sockets_;
  FakeDataConnection data_;
  FixedClock clock_{kNow * 1000 + 999};
  RecordingMessageBoxes messages_;
  std::vector<ServiceEntry> entries_;
};

TEST_F(ClockAfterServiceListTest, AServerFiveMinutesBehindIsToldAfterTheListsOwnMessages) {
  // A server 300 seconds behind means the handset is 5 minutes ahead. The warning is
  // informational, with only an OK button.
  const std::string behind = "Date: " + HttpDate(kNow - 300) + "\r\n";
  ASSERT_EQ(Fetch(behind, "StatusCode=0&Service1.ID=1001&Service1.Name=A"), 0);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text,
            u"단말기 시계가 서버보다 5분 0초 빠릅니다.\n시계를 맞추지 않으면 OTP 비밀번호가 맞지 "
            u"않을 수 있습니다.");
  EXPECT_EQ(messages_.shown[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(messages_.shown[0].buttons, MsgButtons::kOk);

  // A refused list still carries the server's time: its own message comes first.
  messages_.shown.clear();
  // A server 95 seconds ahead means the handset is 1 minute 35 seconds behind. Status 3 refuses
  // the list, so Fetch returns -1, yet the clock warning still follows the refusal message.
  const std::string ahead = "Date: " + HttpDate(kNow + 95) + "\r\n";
  EXPECT_EQ(Fetch(ahead, "StatusCode=3"), -1);
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[0].text, Korean(TextId::kMsgListE23));
  EXPECT_EQ(messages_.shown[1].text,
            u"단말기 시계가 서버보다 1분 35초 느립니다.\n시계를 맞추지 않으면 OTP 비밀번호가 맞지 "
            u"않을 수 있습니다.");
}

TEST_F(ClockAfterServiceListTest, NothingIsSaidInStepOrWithoutAReadableDate) {
  // The cases are: in step, exactly at the ±30 threshold, no Date field, an unreadable Date, and a
  // date carried only in another field, which is ignored.
  const std::string headers[] = {
      "Date: " + HttpDate(kNow) + "\r\n",
      "Date: " + HttpDate(kNow - 30) + "\r\n",
      "Date: " + HttpDate(kNow + 30) + "\r\n",
      "",
      "Date: yesterday\r\n",
      "Last-Modified: " + HttpDate(kNow - 3000) + "\r\n",
  };
  for (const std::string& h : headers) {
    SCOPED_TRACE(h);
    EXPECT_EQ(Fetch(h, "StatusCode=0&Service1.ID=1001"), 0);
    // messages_ is not cleared between cases. A message raised in one case therefore also fails
    // the later ones, and the streamed text is only evaluated on failure.
    EXPECT_TRUE(messages_.shown.empty()) << Utf8FromWide(messages_.shown[0].text);
  }
}

}  // namespace
}  // namespace ravo
