// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "server/HttpMessage.h"

namespace ravo::server {
namespace {

using State = RequestReader::State;

// Feeding one byte at a time: every byte but the last must ask for more, and the last completes
// the request. The query is split from the path at "?". Header lookup by the lowercase name finds
// "Authorization". The body is exactly the 12 announced bytes.
TEST(RequestReaderTest, ReadsARequestArrivingInPieces) {
  // From the cases below, 1024 bounds the head and 64 bounds the body: a 2000-character head fails
  // with 431, and Content-Length 65 fails with 413.
  RequestReader reader(1024, 64);
  const std::string text =
      "POST /RAVO/verify?x=1 HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer k\r\n"
      "Content-Length: 12\r\n\r\nserial=1&otp";
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    ASSERT_EQ(reader.Feed(text.substr(i, 1)), State::kNeedMore) << i;
  ASSERT_EQ(reader.Feed(text.substr(text.size() - 1)), State::kComplete);
  const HttpRequest& r = reader.Request();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/RAVO/verify");
  EXPECT_EQ(r.query, "x=1");
  EXPECT_EQ(r.Header("authorization"), "Bearer k");
  EXPECT_EQ(r.body, "serial=1&otp");
}

TEST(RequestReaderTest, RefusesWhatExceedsItsBoundsOrIsNotHttp) {
  struct Case {
    const char* name;
    std::string text;
    int status;
  };
  const Case cases[] = {
      {"body over the cap", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
      {"huge body announced", "POST / HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n", 413},
      {"head over the cap", "GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n", 431},
      {"endless header", "GET / HTTP/1.1\r\nX: " + std::string(2000, 'b'), 431},
      {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"no version", "GET /\r\n\r\n", 400},
      {"other protocol", "GET / HTTP/2.0\r\n\r\n", 505},
      {"not a path", "GET http://x/ HTTP/1.1\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", 400},
  };
  // A fresh reader per case, so one case's failure does not carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader reader(1024, 64);
    EXPECT_EQ(reader.Feed(c.text), State::kFailed);
    EXPECT_EQ(reader.FailureStatus(), c.status);
    // Once failed it stays failed, whatever follows.
    EXPECT_EQ(reader.Feed("more"), State::kFailed);
  }
}

// HTTP/1.0 is accepted. The reader takes exactly the three announced body bytes and ignores the
// following "GET ..." rather than appending it.
TEST(RequestReaderTest, ABodyIsReadToItsLengthAndNoFurther) {
  RequestReader reader(1024, 64);
  EXPECT_EQ(reader.Feed("POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\nab"), State::kNeedMore);
  EXPECT_EQ(reader.Feed("cGET / HTTP/1.1\r\n\r\n"), State::kComplete);
  EXPECT_EQ(reader.Request().body, "abc");
}

// The reason phrase comes from the status. Content-Length is computed, here 2 for "{}".
// Connection: close comes before the extra headers, then the blank line and the body.
TEST(SerializeResponseTest, StatesLengthAndClose) {
  HttpResponse response{401, "application/json", "{}", {{"WWW-Authenticate", "Bearer"}}};
  EXPECT_EQ(SerializeResponse(response),
            "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
            "Connection: close\r\nWWW-Authenticate: Bearer\r\n\r\n{}");
}

}  // namespace
}  // namespace ravo::server
