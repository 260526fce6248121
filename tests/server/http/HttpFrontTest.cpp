// SPDX-License-Identifier: Apache-2.0
// The protocol as clients see it: methods, keep-alive, the parser's refusals, the deadlines.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "FrontFixture.h"

namespace ravo::http::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The default source is 127.0.0.1. A failed connect is recorded as a non-fatal failure, and the
// null result is returned as is.
std::unique_ptr<RawClient> Dial(RunningFront& server, const std::string& from = "127.0.0.1") {
  auto client = RawClient::Connect(from, server.plainPort());
  EXPECT_NE(client, nullptr) << "connect from " << from;
  return client;
}

// The target is split at '?' into path and query, and the query stays percent-encoded. With no
// proxy in front, peer and group are the IPv4 source address itself. Content-Type and
// Cache-Control are added next to the handler's own X-Echo.
TEST(HttpFront, AnswersGetWithTheHandlersReplyAndTheCommonHeaders) {
  RunningFront server({});
  auto client = Dial(server, "127.0.0.4");
  ASSERT_TRUE(client->Send(Get("/RAVO/Verify?user=a%20b")));
  const auto response = client->ReadResponse();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(EchoField(response->body, "method"), "GET");
  EXPECT_EQ(EchoField(response->body, "path"), "/RAVO/Verify");
  EXPECT_EQ(EchoField(response->body, "query"), "user=a%20b");
  EXPECT_EQ(EchoField(response->body, "peer"), "127.0.0.4");
  EXPECT_EQ(EchoField(response->body, "group"), "127.0.0.4");
  EXPECT_EQ(EchoField(response->body, "tls"), "0");
  EXPECT_EQ(response->Header("content-length"), std::to_string(response->body.size()));
  EXPECT_EQ(response->Header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response->Header("x-echo"), "yes");
  EXPECT_EQ(response->Header("cache-control"), "no-store");
}

TEST(HttpFront, DatesRepliesFromTheInjectedClockInImfFixdate) {
  FrontSetup setup;
  // The clock value ends in 999 ms. The Date header shows the whole second 1'797'140'172, which
  // proves the milliseconds are cut off rather than rounded up.
  setup.clockMillis = 1'797'140'172'999;  // the fraction is dropped, not rounded
  RunningFront server(setup);
  auto client = Dial(server);
  ASSERT_TRUE(client->Send(Get("/")));
  const auto ok = client->ReadResponse();
  ASSERT_TRUE(ok.has_value());
  const std::string date = ok->Header("date");
  EXPECT_EQ(date, "Sun, 13 Dec 2026 05:36:12 GMT");
  std::tm parsed{};
  // strptime and timegm parse the header on their own, so the test checks both the format and the
  // second without relying on ImfFixdate.
  const char* end = ::strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(::timegm(&parsed), 1'797'140'172);

  // The front's own refusals carry it as well.
  auto bad = Dial(server);
  // Without Host the request is refused with 400. The refusal must carry the same Date as the
  // served reply.
  ASSERT_TRUE(bad->Send("GET / HTTP/1.1\r\n\r\n"));
  const auto refused = bad->ReadResponse();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->Header("date"), date);
}

TEST(HttpFront, HeadSendsTheLengthOfTheBodyButNotTheBody) {
  RunningFront server({});
  auto client = Dial(server);
  ASSERT_TRUE(client->Send(Get("/x")));
  const auto get = client->ReadResponse();
  ASSERT_TRUE(get.has_value());
  ASSERT_TRUE(client->Send("HEAD /x HTTP/1.1\r\nHost: issuer.test\r\n\r\n"));
  // headOnly makes ReadResponse stop after the head, since a HEAD reply announces a length but
  // sends no body.
  const auto head = client->ReadResponse(5s, /*headOnly=*/true);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 200);
  // The echo says HEAD where the GET said GET: one byte longer.
  EXPECT_EQ(head->Header("content-length"), std::to_string(get->body.size() + 1));
  // Had a body followed the head, the next reply would not start where it should.
  ASSERT_TRUE(client->Send(Get("/after-head")));
  const auto next = client->ReadResponse();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(EchoField(next->body, "path"), "/after-head");
}

TEST(HttpFront, ExpectContinueGetsA100BeforeTheBody) {
  RunningFront server({});
  auto client = Dial(server);
  // The headers announce a five-byte body, and no body bytes are sent until the 100 has arrived
  // within three seconds.
  ASSERT_TRUE(client->Send(
      "POST /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  const auto interim = client->ReadResponse(3s);
  ASSERT_TRUE(interim.has_value()) << "no 100 before the body was sent";
  EXPECT_EQ(interim->status, 100);
  EXPECT_EQ(interim->Header("date"), "Sun, 13 Dec 2026 05:36:12 GMT");
  ASSERT_TRUE(client->Send("hello"));
  const auto final = client->ReadResponse();
  ASSERT_TRUE(final.has_value());
  EXPECT_EQ(final->status, 200);
  EXPECT_EQ(EchoField(final->body, "body"), "hello");
}

// 9000 bytes is over the default body limit, as the refusal table below also shows. The 413 comes
// before any body is sent, and no 100 precedes it.
TEST(HttpFront, ExpectContinueWithAnOversizeBodyIsRefusedWithout100) {
  RunningFront server({});
  auto client = Dial(server);
  ASSERT_TRUE(client->Send(
      "POST /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 9000\r\n\r\n"));
  const auto response = client->ReadResponse(3s);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 413);
  EXPECT_EQ(response->Header("connection"), "close");
  EXPECT_EQ(server.handlerCalls(), 0);
}

TEST(HttpFront, ChunkedBodiesArriveWhole) {
  RunningFront server({});
  auto client = Dial(server);
  ASSERT_TRUE(
      client->Send("POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "4\r\nabcd\r\n3;ext=1\r\nefg\r\n0\r\n\r\n"));
  const auto response = client->ReadResponse();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(EchoField(response->body, "body"), "abcdefg");
}

TEST(HttpFront, KeepsAliveAndClosesAfterTheLastAllowedRequest) {
  FrontSetup setup;
  // With a limit of three requests, the third reply carries Connection: close.
  setup.limits.maxRequestsPerConnection = 3;
  RunningFront server(setup);
  auto client = Dial(server);
  // The first two one after the other, the rest pipelined: the buffered bytes must not be lost.
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(client->Send(Get("/" + std::to_string(i))));
    const auto response = client->ReadResponse();
    ASSERT_TRUE(response.has_value()) << i;
    EXPECT_EQ(EchoField(response->body, "path"), "/" + std::to_string(i));
    EXPECT_NE(response->Header("connection"), "close");
  }
  // /3 and /4 arrive in one write. /3 is parsed from the buffered bytes and answered with close.
  // /4 is never handled, so the handler count stays at three and nothing more is read.
  ASSERT_TRUE(client->Send(Get("/3") + Get("/4")));
  const auto last = client->ReadResponse();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(EchoField(last->body, "path"), "/3");
  EXPECT_EQ(last->Header("connection"), "close");
  bool closed = false;
  EXPECT_EQ(client->ReadUntilClose(3s, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.handlerCalls(), 3);
}

TEST(HttpFront, Http10WithoutKeepAliveIsAnsweredThenClosed) {
  RunningFront server({});
  auto client = Dial(server);
  // How the token asks: no Host, no keep-alive, and it reads until the server closes.
  ASSERT_TRUE(
      client->Send("POST /RAVO/KeyExchangeServletV2 HTTP/1.0\r\nContent-Length: 3\r\n\r\n"
                   "abc"));
  bool closed = false;
  const std::string all = client->ReadUntilClose(3s, &closed);
  EXPECT_TRUE(closed);
  std::size_t used = 0;
  // `used` equal to the whole read shows the server sent exactly one response and then closed.
  const auto response = ParseResponse(all, false, &used);
  ASSERT_TRUE(response.has_value()) << all;
  EXPECT_EQ(response->statusLine.substr(0, 12), "HTTP/1.0 200");
  EXPECT_EQ(EchoField(response->body, "body"), "abc");
  EXPECT_EQ(used, all.size());

  // And an HTTP/1.0 client that asks for keep-alive gets it.
  auto kept = Dial(server);
  // An HTTP/1.0 client that sends Connection: keep-alive keeps the connection open, so a second
  // request on it is served.
  ASSERT_TRUE(kept->Send("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  ASSERT_TRUE(kept->ReadResponse().has_value());
  ASSERT_TRUE(kept->Send("GET /b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  const auto second = kept->ReadResponse();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(EchoField(second->body, "path"), "/b");
}

// Each case holds a label, the raw request bytes, and the expected refusal status.
struct RefusalCase {
  const char* what;
  std::string request;
  int status;
};

// Each case gets a new connection. Every refusal carries Connection: close, a Date, and a
// Content-Length that matches its body, and then the connection is closed. The chunk size 2328 in
// hex is 9000, the length of `big`.
TEST(HttpFront, RefusesBadRequestsAndCloses) {
  const std::string big(9000, 'x');
  const RefusalCase cases[] = {
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two Host fields", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"two Host fields in HTTP/1.0", "GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"garbage", "HELLO THERE\r\n\r\n", 400},
      {"bad header line", "GET / HTTP/1.1\r\nHost: a\r\nno colon here\r\n\r\n", 400},
      {"bad Content-Length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n", 400},
      {"header too large", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + big + "\r\n\r\n", 431},
      {"body too large", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 9000\r\n\r\n" + big, 413},
      {"chunked body too large",
       "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n2328\r\n" + big +
           "\r\n0\r\n\r\n",
       413},
      {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
  };
  RunningFront server({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Dial(server);
    ASSERT_TRUE(client->Send(c.request));
    const auto response = client->ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->Header("connection"), "close");
    EXPECT_FALSE(response->Header("date").empty());
    EXPECT_EQ(response->Header("content-length"), std::to_string(response->body.size()));
    bool closed = false;
    client->ReadUntilClose(3s, &closed);
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(server.handlerCalls(), 0);
}

// The request is about ninety bytes long. At one byte per 300 ms, sending it would take close to
// half a minute. A 408 between 0.9 and 2.5 seconds therefore shows the deadline runs from the
// start of the request and is not moved by reads. The loop stops after five seconds in any case.
TEST(HttpFront, TrickledRequestGets408AtTheDeadline) {
  FrontSetup setup;
  setup.limits.requestTimeout = 1000ms;
  RunningFront server(setup);
  auto client = Dial(server);
  const auto start = SteadyClock::now();
  // A byte every 300 ms: were the deadline moved by each read, it would never come.
  const std::string request = Get("/slow", "X-Padding: " + std::string(40, 'p') + "\r\n");
  std::optional<WireResponse> response;
  for (std::size_t i = 0; i < request.size() && SteadyClock::now() - start < 5s; ++i) {
    if (!client->Send(request.substr(i, 1)))
      break;
    response = client->ReadResponse(300ms);
    if (response)
      break;
  }
  // If the loop ended without a reply, the test waits one more second before judging.
  if (!response)
    response = client->ReadResponse(1s);
  const auto elapsed = SteadyClock::now() - start;
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 408);
  EXPECT_EQ(response->Header("connection"), "close");
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 2500ms);
  bool closed = false;
  client->ReadUntilClose(2s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.handlerCalls(), 0);
}

// After the first reply, the test sleeps past the 1000 ms request timeout but stays within the
// 3000 ms idle timeout. The half-sent second request must still get about a full timeout of its
// own before its 408.
TEST(HttpFront, SecondRequestHasADeadlineOfItsOwn) {
  FrontSetup setup;
  setup.limits.requestTimeout = 1000ms;
  setup.limits.idleTimeout = 3000ms;
  RunningFront server(setup);
  auto client = Dial(server);
  ASSERT_TRUE(client->Send(Get("/first")));
  ASSERT_TRUE(client->ReadResponse().has_value());
  // Past the first request's deadline, and the next begins then stalls half-way.
  std::this_thread::sleep_for(1200ms);
  ASSERT_TRUE(client->Send("GET /second HTTP/1.1\r\nHo"));
  const auto start = SteadyClock::now();
  const auto response = client->ReadResponse(3s);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 408);
  EXPECT_GE(SteadyClock::now() - start, 800ms);
}

// After a reply, an idle connection is closed after about the 500 ms idle timeout, with no bytes
// sent.
TEST(HttpFront, IdleKeptAliveConnectionIsClosedSilently) {
  FrontSetup setup;
  setup.limits.idleTimeout = 500ms;
  setup.limits.requestTimeout = 1000ms;
  RunningFront server(setup);
  auto client = Dial(server);
  ASSERT_TRUE(client->Send(Get("/")));
  ASSERT_TRUE(client->ReadResponse().has_value());
  const auto start = SteadyClock::now();
  bool closed = false;
  EXPECT_EQ(client->ReadUntilClose(3s, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_GE(SteadyClock::now() - start, 400ms);

  // A connection that never says anything is closed without a word too.
  auto silent = Dial(server);
  closed = false;
  EXPECT_EQ(silent->ReadUntilClose(3s, &closed), "");
  EXPECT_TRUE(closed);
}

TEST(HttpFront, HandlerFailureIsA500AndTheConnectionGoesOn) {
  FrontSetup setup;
  // A handler that throws on /throw is answered with a 500, and the same connection then serves
  // /fine with a 200.
  setup.handler = [](const HttpRequest& request) -> HttpResponse {
    if (request.path == "/throw")
      throw std::runtime_error("database gone");
    return Echo(request);
  };
  RunningFront server(setup);
  auto client = Dial(server);
  ASSERT_TRUE(client->Send(Get("/throw")));
  const auto failed = client->ReadResponse();
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->status, 500);
  ASSERT_TRUE(client->Send(Get("/fine")));
  const auto fine = client->ReadResponse();
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine->status, 200);
}

// A signal can come while the program still starts: the stop it asks for is a clean one.
TEST(HttpFront, AStopBeforeRunEndsItCleanlyAtOnce) {
  // Stop before Run makes Run return true at once. A later Run returns false.
  FixedClock clock;
  HttpFront front({}, {}, clock);
  std::string error;
  ASSERT_GT(front.Listen("127.0.0.1", 0, Echo, nullptr, &error), 0) << error;
  front.Stop();
  EXPECT_TRUE(front.Run());
  EXPECT_FALSE(front.Run()) << "it does not run again";
}

TEST(HttpFront, ListenFailsOnATakenPortAndServesIpv6) {
  FixedClock clock;
  HttpFront first({}, {}, clock);
  std::string error;
  const int port = first.Listen("127.0.0.1", 0, Echo, nullptr, &error);
  ASSERT_GT(port, 0) << error;
  // A second front cannot bind a port that is already taken. Listen then returns -1 with an error
  // that names the port. An address that does not parse also gives -1, and Run with nothing to
  // listen on returns false.
  HttpFront second({}, {}, clock);
  EXPECT_EQ(second.Listen("127.0.0.1", port, Echo, nullptr, &error), -1);
  EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
  EXPECT_EQ(second.Listen("not-an-address", 0, Echo, nullptr, &error), -1);
  EXPECT_FALSE(second.Run()) << "nothing to serve";

  // The first front listens on the IPv6 loopback as well. An IPv6 peer is grouped under its /64,
  // which is "::/64" for ::1.
  const int v6port = first.Listen("::1", 0, Echo, nullptr, &error);
  ASSERT_GT(v6port, 0) << error;
  std::thread runner([&] { first.Run(); });
  // The third argument sets the source address to ::1, so the echoed peer is exactly ::1.
  auto client = RawClient::Connect("::1", v6port, "::1");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->Send(Get("/six")));
  const auto response = client->ReadResponse();
  first.Stop();
  runner.join();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(EchoField(response->body, "peer"), "::1");
  EXPECT_EQ(EchoField(response->body, "group"), "::/64");
}

}  // namespace
}  // namespace ravo::http::testing
