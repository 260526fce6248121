// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FixedClock.h"
#include "Korean.h"
#include "RecordingMessageBoxes.h"
#include "ScriptedSockets.h"
#include "issue/ServiceList.h"

namespace ravo {
namespace {

using testing::FakeDataConnection;
using testing::RecordingMessageBoxes;
using testing::ScriptedSockets;

constexpr char kUrl[] = "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2";

class FetchServiceListTest : public ::testing::Test {
 protected:
  // The reply has an empty header, so no Date field can add a clock message to what the list
  // itself shows.
  int Fetch(std::string body) {
    sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\n" + body);
    return FetchServiceList(sockets_, data_, clock_, messages_, kUrl, entries_);
  }

  ScriptedSockets sockets_;
  FakeDataConnection data_;
  FixedClock clock_;
  RecordingMessageBoxes messages_;
  std::vector<ServiceEntry> entries_;
};

TEST_F(FetchServiceListTest, ListsTheEntriesInOrderUntilTheFirstMissingId) {
  // Service3 is missing, so Service4 is never read. Service2 has no Name and gets an empty name.
  // Service1's percent-escaped name is unescaped and converted from the device codepage into wide
  // text.
  ASSERT_EQ(Fetch("StatusCode=0&Service1.ID=1001&Service1.Name=%C7%D1%B1%DB%C0%BA%C7%E0"
                  "&Service2.ID=1002&Service4.ID=1004&Service4.Name=x"),
            0);
  ASSERT_EQ(entries_.size(), 2u);
  EXPECT_EQ(entries_[0].id, u"1001");
  EXPECT_EQ(entries_[0].name, u"한글은행");
  EXPECT_EQ(entries_[1].id, u"1002");
  EXPECT_EQ(entries_[1].name, u"");
  EXPECT_TRUE(messages_.shown.empty());
  // The request is a plain HTTP/1.0 GET that carries the path of kUrl and the fixed protocol,
  // message and token parameters in its query.
  EXPECT_NE(sockets_.logs[0]->sent.find(
                "GET /RAVO/KeyExchangeServletV2?ProtocolVersion=2_0&MessageCode=RequestServiceList"
                "&TokenName=REDIR2 HTTP/1.0\r\n"),
            std::string::npos);
}

TEST_F(FetchServiceListTest, ListWithoutTheFirstEntryIsEmpty) {
  ASSERT_EQ(Fetch("StatusCode=0&Service2.ID=1002&Service2.Name=b"), 0);
  EXPECT_TRUE(entries_.empty());
}

// Each failure shows exactly one stop message with OK, returns -1, and leaves entries_ as it was.
// "00" is not taken as status 0. An empty ErrorMessage falls back to E23, and a non-empty one is
// shown unescaped with "+" read as a space.
TEST_F(FetchServiceListTest, ShowsOneStopMessagePerFailure) {
  struct Case {
    const char* name;
    std::string body;
    std::u16string message;
  };
  const Case cases[] = {
      {"empty body", "", Korean(TextId::kMsgListE10)},
      {"status other than 0 without text", "StatusCode=1&Service1.ID=1",
       Korean(TextId::kMsgListE23)},
      {"status 00", "StatusCode=00&ErrorMessage=", Korean(TextId::kMsgListE23)},
      {"no status", "Service1.ID=1", Korean(TextId::kMsgListE23)},
      {"server text", "StatusCode=7&ErrorMessage=%C1%A1%B0%CB+%C1%DF", u"점검 중"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.shown.clear();
    // The entry set here proves that a failed fetch does not clear the earlier list.
    entries_ = {{u"old", u"entry"}};
    EXPECT_EQ(Fetch(c.body), -1);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, c.message);
    EXPECT_EQ(messages_.shown[0].icon, MsgIcon::kStop);
    EXPECT_EQ(messages_.shown[0].buttons, MsgButtons::kOk);
    EXPECT_EQ(entries_.size(), 1u);
  }
}

TEST_F(FetchServiceListTest, RefusedConnectionGivesConnectFailedThenE10) {
  // The refusal's error number is shown inside the connect message, and E10 follows it as a second
  // message.
  sockets_.AddRefused(111);
  EXPECT_EQ(FetchServiceList(sockets_, data_, clock_, messages_, kUrl, entries_), -1);
  EXPECT_EQ(messages_.ShownTexts(),
            (std::vector<std::u16string>{u"Connect Failed(111)", Korean(TextId::kMsgListE10)}));
}

TEST_F(FetchServiceListTest, StopsAtTheEntryLimit) {
  std::string body = "StatusCode=0";
  // Ids equal their index, so a last id of "1000" shows that the first kMaxServiceEntries entries
  // are kept and the five beyond them are dropped.
  for (std::size_t i = 1; i <= kMaxServiceEntries + 5; ++i) {
    body += "&Service" + std::to_string(i) + ".ID=" + std::to_string(i);
  }
  ASSERT_EQ(Fetch(body), 0);
  EXPECT_EQ(entries_.size(), kMaxServiceEntries);
  EXPECT_EQ(entries_.back().id, u"1000");
}

}  // namespace
}  // namespace ravo
