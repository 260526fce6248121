// SPDX-License-Identifier: Apache-2.0
#include "FrontFixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "TestCertificates.h"

namespace ravo::http::testing {

// Each request field goes on a line of its own as name=value, which is the form EchoField reads
// back. tls is written as 1 or 0, and the X-Echo header shows that handler headers reach the
// client.
HttpResponse Echo(const HttpRequest& request) {
  HttpResponse response;
  response.body = "method=" + request.method + "\npath=" + request.path +
                  "\nquery=" + request.query + "\nbody=" + request.body + "\npeer=" + request.peer +
                  "\ngroup=" + request.peerGroup + "\ntls=" + (request.tls ? "1" : "0") + "\n";
  response.headers.emplace_back("X-Echo", "yes");
  return response;
}

// A line matches only when it starts with the name followed by '='. The value is the rest of that
// line. "<absent>" means no line matched, which tests can tell apart from an empty value.
std::string EchoField(const std::string& body, const std::string& name) {
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, name.size() + 1, name + "=") == 0)
      return line.substr(name.size() + 1);
  }
  return "<absent>";
}

// Each line in `extra` must end in CRLF. The final CRLF closes the header block, so the request
// has no body.
std::string Get(const std::string& path, const std::string& extra) {
  return "GET " + path + " HTTP/1.1\r\nHost: issuer.test\r\n" + extra + "\r\n";
}

// Port 0 lets the system pick a free port, and Listen returns it. Both ports are bound before the
// runner thread starts Run.
RunningFront::RunningFront(FrontSetup setup) : clock_(setup.clockMillis) {
  RaiseOpenFileLimit();
  std::vector<Cidr> trusted;
  for (const auto& text : setup.trustedProxies)
    trusted.push_back(*Cidr::Parse(text));
  front_ = std::make_unique<HttpFront>(setup.limits, std::move(trusted), clock_);
  auto calls = calls_;
  HttpHandler inner = setup.handler;
  // The lambda holds its own copy of the counter's shared_ptr, so each call from any port is
  // counted in handlerCalls.
  HttpHandler counted = [calls, inner](const HttpRequest& request) {
    ++*calls;
    return inner(request);
  };
  std::string error;
  plainPort_ = front_->Listen("127.0.0.1", 0, counted, nullptr, &error);
  EXPECT_GT(plainPort_, 0) << error;
  if (setup.tls) {
    // mkdtemp replaces the XXXXXX in `pattern` itself, and the folder is removed in the
    // destructor. The key file is written with mode 0600 and the certificate with 0644.
    char pattern[] = "/tmp/ravo-http-front-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ravo::testing::TestCa ca("RAVO front test CA");
    caPem_ = ca.certPem();
    const auto identity = ca.IssueServer({"IP:127.0.0.1", "DNS:localhost"});
    ravo::testing::WriteTestFile(folder_ + "/cert.pem", identity.certPem, 0644);
    ravo::testing::WriteTestFile(folder_ + "/key.pem", identity.keyPem, 0600);
    tlsConfig_ = TlsConfig::Load(folder_ + "/cert.pem", folder_ + "/key.pem", &error);
    EXPECT_NE(tlsConfig_, nullptr) << error;
    tlsPort_ = front_->Listen("127.0.0.1", 0, counted, tlsConfig_.get(), &error);
    EXPECT_GT(tlsPort_, 0) << error;
  }
  running_ = true;
  // running_ is set before the thread starts and is cleared once Run returns.
  runner_ = std::thread([this] {
    front_->Run();
    running_ = false;
  });
}

// The time is measured from Stop until the thread is joined. A second call finds the thread no
// longer joinable and measures only Stop.
std::chrono::milliseconds RunningFront::StopAndWait() {
  const auto start = std::chrono::steady_clock::now();
  front_->Stop();
  if (runner_.joinable())
    runner_.join();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// The runner is stopped and joined before front_ is reset, so the thread never uses a destroyed
// front. The certificate folder goes last.
RunningFront::~RunningFront() {
  StopAndWait();
  front_.reset();
  if (!folder_.empty())
    std::filesystem::remove_all(folder_);
}

}  // namespace ravo::http::testing
