// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FixedClock.h"
#include "RawClient.h"
#include "server/HttpFront.h"

namespace ravo::http::testing {

// The handler most tests use: it answers with what it was given, one "name=value" a line.
HttpResponse Echo(const HttpRequest& request);

// The value of `name=` in an echoed body.
std::string EchoField(const std::string& body, const std::string& name);

struct FrontSetup {
  ServerLimits limits;
  std::vector<std::string> trustedProxies;
  bool tls = false;  // also an https port
  HttpHandler handler = Echo;
  std::int64_t clockMillis = 1'797'140'172'000;  // Sun, 13 Dec 2026 05:36:12 GMT
};

// An HttpFront on 127.0.0.1 (a plain port, and an https port when asked) served on its own
// thread from construction to destruction.
class RunningFront {
 public:
  explicit RunningFront(FrontSetup setup);
  ~RunningFront();
  RunningFront(const RunningFront&) = delete;
  RunningFront& operator=(const RunningFront&) = delete;

  HttpFront& front() { return *front_; }
  int plainPort() const { return plainPort_; }
  int tlsPort() const { return tlsPort_; }
  const std::string& caPem() const { return caPem_; }
  int handlerCalls() const { return calls_->load(); }

  // Stops the front and waits for Run to return; how long that took.
  std::chrono::milliseconds StopAndWait();

 private:
  FixedClock clock_;
  std::string folder_;
  std::string caPem_;
  std::unique_ptr<TlsConfig> tlsConfig_;
  std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<HttpFront> front_;
  int plainPort_ = -1;
  int tlsPort_ = -1;
  std::thread runner_;
  std::atomic<bool> running_{false};
};

// "GET <path> HTTP/1.1" with a Host and whatever `extra` header lines add.
std::string Get(const std::string& path, const std::string& extra = "");

}  // namespace ravo::http::testing
