// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "MemoryStream.h"
#include "RecordingMessageBoxes.h"
#include "ScriptedSockets.h"
#include "issue/Http.h"

namespace ravo {
namespace {

using testing::FakeDataConnection;
using testing::MemoryStream;
using testing::RecordingMessageBoxes;
using testing::ScriptedConnection;
using testing::ScriptedSockets;
using testing::StreamLog;

// Each request carries these fixed lines, kAccept first and then kCommonHeaders, straight after
// its request line.
constexpr char kAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/vnd.ms-powerpoint, */*\r\n";
constexpr char kCommonHeaders[] =
    "Accept-Language: en-us\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: Mozilla/4.0\r\n";

// Scheme and host come back upper-cased, while the path keeps its case and its query. With no
// scheme, HTTP is assumed. Without a port, HTTPS gets 443 and every other scheme, FTP included,
// gets 80. An empty port gives 0, and port digits stop at the first non-digit, so "80ab" is 80.
// The path starts at "/" or "?".
TEST(SplitUrlTest, SplitsSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://211.1.2.3/RAVO/KeyExchangeServletV2?A=b&C=dE", "HTTP", "211.1.2.3", 80,
       "/RAVO/KeyExchangeServletV2?A=b&C=dE"},
      {"http://Issuer.Example-Host.kr:8080", "HTTP", "ISSUER.EXAMPLE-HOST.KR", 8080, ""},
      {"HtTp://127.0.0.1:65535/x", "HTTP", "127.0.0.1", 65535, "/x"},
      {"ftp://host/file", "FTP", "HOST", 80, "/file"},
      {"host.kr/p?q=1", "HTTP", "HOST.KR", 80, "/p?q=1"},
      {"http://host:/p", "HTTP", "HOST", 0, "/p"},
      {"http://host:80ab/p", "HTTP", "HOST", 80, "/p"},
      {"http://host?only=query", "HTTP", "HOST", 80, "?only=query"},
      {"https://Issuer.kr/RAVO/KeyExchangeServletV2?A=b", "HTTPS", "ISSUER.KR", 443,
       "/RAVO/KeyExchangeServletV2?A=b"},
      {"HTTPS://127.0.0.1:8443/x", "HTTPS", "127.0.0.1", 8443, "/x"},
      {"https://host:80/x", "HTTPS", "HOST", 80, "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parts = SplitUrl(c.url);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->path, c.path);
  }
}

// The cases trace the limits. A host of 255 characters passes and 256 fails. A path ("/" included)
// of 1023 characters passes and 1024 fails. A 20-character scheme fails. Any port above 65535
// fails, even one too long for any integer type.
TEST(SplitUrlTest, RefusesFieldsBeyondTheirLimitsAndPortsBeyond65535) {
  const std::string longHost = "http://" + std::string(256, 'a') + "/";
  const std::string maxHost = "http://" + std::string(255, 'a') + "/";
  const std::string longPath = "http://h/" + std::string(1023, 'p');
  const std::string maxPath = "http://h/" + std::string(1022, 'p');
  const std::string longScheme = std::string(20, 's') + "://h/";
  struct Case {
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {longHost, false},
      {maxHost, true},
      {longPath, false},
      {maxPath, true},
      {longScheme, false},
      {"http://h:65536/", false},
      {"http://h:99999999999999999999/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 40) + "... length " + std::to_string(c.url.size()));
    EXPECT_EQ(SplitUrl(c.url).has_value(), c.accepted);
  }
}

// A GET is the request line, the fixed lines, Host and a blank line, with no Content-Length or
// Content-Type.
TEST(RequestBytesTest, GetCarriesNoLengthNorContentType) {
  const std::string expected = std::string("GET /RAVO/S?A=1 HTTP/1.0\r\n") + kAccept +
                               kCommonHeaders + "Host: 10.0.0.1\r\n\r\n";
  EXPECT_EQ(BuildRequestBytes(HttpMethod::kGet, "/RAVO/S?A=1", "10.0.0.1", ""), expected);
  // A body handed to a GET is never sent.
  EXPECT_EQ(BuildRequestBytes(HttpMethod::kGet, "/RAVO/S?A=1", "10.0.0.1", "x=1"), expected);
}

// A POST puts Content-Length before Host and Content-Type after it, then the body with no closing
// line break. An empty path is sent as "/".
TEST(RequestBytesTest, PostCarriesLengthTypeAndBody) {
  const std::string expected = std::string("POST / HTTP/1.0\r\n") + kAccept + kCommonHeaders +
                               "Content-Length: 7\r\nHost: H\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2";
  EXPECT_EQ(BuildRequestBytes(HttpMethod::kPost, "", "H", "a=1&b=2"), expected);
}

struct SplitCase {
  const char* name;
  std::string reply;
  std::string header;
  std::string body;
};

// The header block ends at the first empty line, with lines ending in "\r\n" or "\n"; a CR alone
// before the line break still leaves the line empty. The header keeps that blank line. Everything
// after it is body, including leading line breaks. A close inside the headers still returns 0,
// with all text in the header. The status code is not checked.
TEST(ReadReplyTest, SplitsHeaderBlockFromBody) {
  const SplitCase cases[] = {
      {"crlf", "HTTP/1.0 200 OK\r\nA: b\r\n\r\nStatusCode=0&X=1", "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",
       "StatusCode=0&X=1"},
      {"lf only", "HTTP/1.0 200 OK\nA: b\n\nbody\n", "HTTP/1.0 200 OK\nA: b\n\n", "body\n"},
      {"no body", "HTTP/1.0 204 No Content\r\n\r\n", "HTTP/1.0 204 No Content\r\n\r\n", ""},
      {"closed inside the headers", "HTTP/1.0 200 OK\r\nA: b", "HTTP/1.0 200 OK\r\nA: b", ""},
      {"body starts with a line break", "H\r\n\r\n\r\nStatusCode=0", "H\r\n\r\n",
       "\r\nStatusCode=0"},
      {"error status still read", "HTTP/1.0 500 Oops\r\n\r\nStatusCode=9",
       "HTTP/1.0 500 Oops\r\n\r\n", "StatusCode=9"},
      {"CR alone keeps the line empty", "H\r\n\r\r\nbody", "H\r\n\r\r\n", "body"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<StreamLog>();
    MemoryStream stream(c.reply, log);
    HttpResponseParts parts;
    EXPECT_EQ(ReadReply(stream, parts), 0);
    EXPECT_EQ(parts.header, c.header);
    EXPECT_EQ(parts.body, c.body);
  }
}

// Each logged receive size is checked in turn. The first headerBytes receives ask for one byte
// each. Every body receive asks for kReceiveChunk, even the last, partial one.
TEST(ReadReplyTest, ReadsHeadersByteByByteAndBodyInChunksOf511) {
  auto log = std::make_shared<StreamLog>();
  const std::string body(1500, 'x');
  MemoryStream stream("HTTP/1.0 200 OK\r\n\r\n" + body, log);
  HttpResponseParts parts;
  ASSERT_EQ(ReadReply(stream, parts), 0);
  EXPECT_EQ(parts.body, body);
  const std::size_t headerBytes = parts.header.size();
  ASSERT_GT(log->receiveSizes.size(), headerBytes);
  for (std::size_t i = 0; i < headerBytes; ++i)
    EXPECT_EQ(log->receiveSizes[i], 1u) << i;
  for (std::size_t i = headerBytes; i < log->receiveSizes.size(); ++i) {
    EXPECT_EQ(log->receiveSizes[i], kReceiveChunk) << i;
  }
}

// Caps include their limit. "H\r\n\r\n" is 5 header bytes, so a header cap of 5 passes and 4
// fails; the body cap works the same way. A stream that errors, rather than closing, fails the
// read inside the headers or the body alike.
TEST(ReadReplyTest, FailsOnErrorsAndOversizedReplies) {
  struct Case {
    const char* name;
    std::string reply;
    bool failAtEnd;
    std::size_t maxHeader;
    std::size_t maxBody;
    int expected;
  };
  const Case cases[] = {
      {"silence inside the headers", "HTTP/1.0 200 OK\r\n", true, 64, 64, kHttpReplyFailed},
      {"silence inside the body", "H\r\n\r\nStatus", true, 64, 64, kHttpReplyFailed},
      {"header at its cap", "H\r\n\r\n", false, 5, 64, 0},
      {"header over its cap", "H\r\n\r\n", false, 4, 64, kHttpReplyFailed},
      {"body at its cap", "H\r\n\r\n12345", false, 64, 5, 0},
      {"body over its cap", "H\r\n\r\n123456", false, 64, 5, kHttpReplyFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<StreamLog>();
    MemoryStream stream(c.reply, log, 3, c.failAtEnd);
    HttpResponseParts parts;
    EXPECT_EQ(ReadReply(stream, parts, c.maxHeader, c.maxBody), c.expected);
  }
}

// Get builds a new HttpClient on the shared fakes for each call. It sets both outputs to
// "untouched" so a test can see which outputs a failure wrote.
class HttpRequestTest : public ::testing::Test {
 protected:
  int Get(const std::string& url) {
    HttpClient client(sockets_, data_, messages_);
    std::u16string form;
    header_ = u"untouched";
    body_ = u"untouched";
    return HttpRequest(client, HttpMethod::kGet, url, form, header_, body_);
  }

  // Everything the request took is given back, whatever its result, and nothing it did not take.
  void ExpectReleased() {
    // Release counts must match what was acquired: one release per established data connection,
    // one cleanup per successful socket-layer startup, and every socket closed.
    EXPECT_EQ(data_.releases, data_.established);
    EXPECT_EQ(sockets_.cleanups, sockets_.startupsSucceeded);
    for (const auto& log : sockets_.logs)
      EXPECT_TRUE(log->closed);
  }

  ScriptedSockets sockets_;
  FakeDataConnection data_;
  RecordingMessageBoxes messages_;
  std::u16string header_;
  std::u16string body_;
};

// Both reply parts come back widened from code-page bytes. The data connection is asked for with
// kDataConnectionTimeoutMillis.
TEST_F(HttpRequestTest, SendsTheRequestToTheAddressAndReturnsWideParts) {
  // "한글" in the handset's code page.
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nName=\xC7\xD1\xB1\xDB&");
  ASSERT_EQ(Get("http://192.168.10.20:8080/RAVO/S?OtpCaId=1234"), 0);
  EXPECT_EQ(body_, u"Name=한글&");
  EXPECT_EQ(header_, u"HTTP/1.0 200 OK\r\n\r\n");
  // A dotted address is turned into a number straight away, with no name lookup.
  EXPECT_TRUE(sockets_.resolved.empty());
  ASSERT_EQ(sockets_.connects.size(), 1u);
  EXPECT_EQ(sockets_.connects[0].address, 0xC0A80A14u);
  EXPECT_EQ(sockets_.connects[0].port, 8080);
  EXPECT_EQ(sockets_.logs[0]->sent, std::string("GET /RAVO/S?OtpCaId=1234 HTTP/1.0\r\n") + kAccept +
                                        kCommonHeaders + "Host: 192.168.10.20\r\n\r\n");
  EXPECT_EQ(data_.lastTimeout, kDataConnectionTimeoutMillis);
  EXPECT_TRUE(messages_.shown.empty());
  ExpectReleased();
}

// A host name is looked up in its upper-cased form. With no path, "/" is sent. The 17-character
// prefix shows that the Accept line follows the request line at once.
TEST_F(HttpRequestTest, LooksUpNamesInUpperCaseAndSendsTheRootPath) {
  sockets_.names["ISSUER.KR"] = 0x7F000001;
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nok");
  ASSERT_EQ(Get("http://Issuer.kr:8080"), 0);
  ASSERT_EQ(sockets_.resolved.size(), 1u);
  EXPECT_EQ(sockets_.resolved[0], "ISSUER.KR");
  EXPECT_EQ(sockets_.connects[0].address, 0x7F000001u);
  EXPECT_EQ(sockets_.logs[0]->sent.substr(0, 17), "GET / HTTP/1.0\r\nA");
  EXPECT_NE(sockets_.logs[0]->sent.find("\r\nHost: ISSUER.KR\r\n\r\n"), std::string::npos);
}

// The socket layer's error code goes into the box text, with an OK button and no icon. The body is
// emptied, but the header is left as it was.
TEST_F(HttpRequestTest, ConnectFailureShowsTheErrorCodeInAPlainBox) {
  sockets_.AddRefused(111);
  EXPECT_EQ(Get("http://127.0.0.1:9/"), kHttpConnectFailed);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, u"Connect Failed(111)");
  EXPECT_EQ(messages_.shown[0].buttons, MsgButtons::kOk);
  EXPECT_EQ(messages_.shown[0].icon, MsgIcon::kNone);
  EXPECT_TRUE(body_.empty());
  EXPECT_EQ(header_, u"untouched");
  ExpectReleased();
}

// A name that does not resolve is shown with code -1 and never reaches a connect.
TEST_F(HttpRequestTest, UnresolvedNameIsAConnectFailureWithoutAConnection) {
  EXPECT_EQ(Get("http://no.such.host/"), kHttpConnectFailed);
  EXPECT_TRUE(sockets_.connects.empty());
  ASSERT_EQ(messages_.ShownTexts(), std::vector<std::u16string>{u"Connect Failed(-1)"});
  EXPECT_TRUE(body_.empty());
}

TEST_F(HttpRequestTest, EarlyFailuresStopBeforeAnySocket) {
  struct Case {
    const char* name;
    const char* url;
    bool dataUp;
    bool startup;
    int expected;
  };
  const Case cases[] = {
      {"no data connection", "http://127.0.0.1/", false, true, kHttpNoDataConnection},
      {"ftp", "ftp://127.0.0.1/", true, true, kHttpNotHttp},
      {"bad port", "http://127.0.0.1:70000/", true, true, kHttpNotHttp},
      {"no socket layer", "http://127.0.0.1/", true, false, kHttpNoSocketLayer},
      {"bad dotted address", "http://300.1.1.1/", true, true, kHttpConnectFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sockets_ = ScriptedSockets();
    data_ = FakeDataConnection();
    sockets_.startupResult = c.startup;
    data_.available = c.dataUp;
    EXPECT_EQ(Get(c.url), c.expected);
    EXPECT_TRUE(sockets_.connects.empty());
    EXPECT_TRUE(sockets_.resolved.empty());
    EXPECT_TRUE(body_.empty());
    ExpectReleased();
  }
}

// A receive error after the headers empties the body and returns kHttpReplyFailed.
TEST_F(HttpRequestTest, ReceiveFailureEmptiesTheBody) {
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nStatusCode=0", true);
  EXPECT_EQ(Get("http://127.0.0.1/"), kHttpReplyFailed);
  EXPECT_TRUE(body_.empty());
  ExpectReleased();
}

// When the send fails, no receive is ever attempted.
TEST_F(HttpRequestTest, SendFailureFailsWithoutWaitingForAReply) {
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nStatusCode=0", false, true);
  EXPECT_EQ(Get("http://127.0.0.1/"), kHttpReplyFailed);
  EXPECT_TRUE(sockets_.logs[0]->receiveSizes.empty());
  EXPECT_TRUE(body_.empty());
}

TEST_F(HttpRequestTest, PostSendsTheCodePageBytesAndEmptiesTheFormBody) {
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nok");
  HttpClient client(sockets_, data_, messages_);
  std::u16string form = u"n=한";
  ASSERT_EQ(HttpRequest(client, HttpMethod::kPost, "http://127.0.0.1/p", form, header_, body_), 0);
  EXPECT_TRUE(form.empty());
  const std::string& sent = sockets_.logs[0]->sent;
  // Two characters on screen, three bytes on the wire: the length counts bytes.
  EXPECT_NE(sent.find("Content-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 4), "n=\xC7\xD1");
}

// https: the request and the reply travel only through the stream the TLS layer hands back.
TEST_F(HttpRequestTest, HttpsSendsTheRequestOnlyInsideTls) {
  // For https, TLS gets the upper-cased host and the port defaults to 443. The plain socket's log
  // stays empty; the whole exchange shows only in tlsLogs, whose stream ends closed.
  sockets_.tlsAvailable = true;
  sockets_.names["ISSUER.KR"] = 0x0A000001;
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nStatusCode=0");
  ASSERT_EQ(Get("https://Issuer.kr/RAVO/S?A=1"), 0);
  EXPECT_EQ(body_, u"StatusCode=0");
  ASSERT_EQ(sockets_.connects.size(), 1u);
  EXPECT_EQ(sockets_.connects[0].port, 443);
  EXPECT_EQ(sockets_.tlsHosts, std::vector<std::string>{"ISSUER.KR"});
  EXPECT_TRUE(sockets_.logs[0]->sent.empty());
  ASSERT_EQ(sockets_.tlsLogs.size(), 1u);
  EXPECT_EQ(sockets_.tlsLogs[0]->sent, std::string("GET /RAVO/S?A=1 HTTP/1.0\r\n") + kAccept +
                                           kCommonHeaders + "Host: ISSUER.KR\r\n\r\n");
  EXPECT_TRUE(sockets_.tlsLogs[0]->closed);
  EXPECT_TRUE(messages_.shown.empty());
  ExpectReleased();
}

// A refused handshake or certificate looks exactly like a connection that failed, and nothing
// crosses the plain connection; a layer without TLS refuses the same way.
TEST_F(HttpRequestTest, HttpsThatCannotBeSecuredIsAConnectFailureWithNothingSent) {
  // Both cases reset the sockets and clear the boxes. TLS still receives the host text as written,
  // the error code shown is 71, the plain socket sees no send and no receive, and no TLS stream is
  // created.
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available ? "handshake refused" : "no TLS in the socket layer");
    sockets_ = ScriptedSockets();
    messages_.shown.clear();
    sockets_.tlsAvailable = available;
    sockets_.AddTlsRefused();
    EXPECT_EQ(Get("https://127.0.0.1:8443/RAVO/S?A=1"), kHttpConnectFailed);
    EXPECT_EQ(sockets_.tlsHosts, std::vector<std::string>{"127.0.0.1"});
    ASSERT_EQ(sockets_.logs.size(), 1u);
    EXPECT_TRUE(sockets_.logs[0]->sent.empty());
    EXPECT_TRUE(sockets_.logs[0]->receiveSizes.empty());
    EXPECT_TRUE(sockets_.tlsLogs.empty());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, u"Connect Failed(71)");
    EXPECT_EQ(messages_.shown[0].icon, MsgIcon::kNone);
    EXPECT_TRUE(body_.empty());
    EXPECT_EQ(header_, u"untouched");
    ExpectReleased();
  }
}

// Even with TLS available, an http URL never calls it and keeps port 80.
TEST_F(HttpRequestTest, PlainHttpNeverAsksForTls) {
  sockets_.tlsAvailable = true;
  sockets_.AddReply("HTTP/1.0 200 OK\r\n\r\nok");
  ASSERT_EQ(Get("http://127.0.0.1/p"), 0);
  EXPECT_TRUE(sockets_.tlsHosts.empty());
  EXPECT_EQ(sockets_.connects[0].port, 80);
  EXPECT_EQ(sockets_.logs[0]->sent.substr(0, 16), "GET /p HTTP/1.0\r");
}

}  // namespace
}  // namespace ravo
