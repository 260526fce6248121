// SPDX-License-Identifier: Apache-2.0
// The routes of both ports in-process, on a real SQLite database in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "FixedClock.h"
#include "SqlitePool.h"
#include "crypto/Random.h"
#include "issue/KeyExchange.h"
#include "server/IssuerApi.h"
#include "server/SqlConnection.h"

namespace ravo::server {
namespace {

// The API key IssuerApi is built with, so VerifyRequest with it passes the key check.
const std::string kKey(40, 'k');

class IssuerApiTest : public ::testing::Test {
 protected:
  // Builds a real SQLite database in a fresh temporary folder per case. The service and the API
  // are built on that pool, and the API also receives the same vault, clock, log and metrics.
  IssuerApiTest() : keys_(clock_, *random_, 60) {
    char pattern[] = "/tmp/ravo-api-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    pool_ = SqlitePool(dir_ + "/issuer.db");
    service_ = std::make_unique<IssuingService>(DemoCatalogue(), *pool_, vault_, keys_, *random_,
                                                clock_, log_);
    api_ = std::make_unique<IssuerApi>(
        IssuerApiParts{*service_, *pool_, vault_, clock_, log_, metrics_, kKey});
  }
  // Torn down in dependency order, with the API and service before the pool, so the database file
  // is closed before its folder is removed.
  ~IssuerApiTest() override {
    api_.reset();
    service_.reset();
    pool_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The target is the bare path with no query. peerGroup is set to the peer itself, so the
  // addresses in a case are counted apart.
  static HttpRequest Request(std::string method, std::string path, std::string peer = "10.0.0.1") {
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.target = request.path;
    request.peer = peer;
    request.peerGroup = peer;
    return request;
  }

  static HttpRequest VerifyRequest(const std::string& key, const std::string& peer) {
    HttpRequest request = Request("POST", kVerifyPath, peer);
    request.headers["authorization"] = "Bearer " + key;
    // The serial is all zeros. With the right key such a request still gets 200, as the cases
    // below check.
    request.body = "serial=000000000000&otp=12345678";
    return request;
  }

  std::string dir_;
  FixedClock clock_;
  std::unique_ptr<RandomSource> random_ = MakeOpenSslRandom();
  Vault vault_{Bytes(32, 0x5A), *random_};
  ExchangeKeySource keys_;
  std::ostringstream logText_;
  Metrics metrics_;
  ActivityLog log_{logText_, clock_, metrics_};
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<IssuingService> service_;
  std::unique_ptr<IssuerApi> api_;
};

// Metrics answer only on the admin handler, with the counter starting at 0. Health answers GET and
// HEAD on both handlers, and POST gets 405. The exchange servlet and verify paths give 404 on the
// admin handler.
TEST_F(IssuerApiTest, MetricsAnswerOnlyOnTheOperatorsPortAndHealthOnBoth) {
  EXPECT_EQ(api_->HandlePublic(Request("GET", kMetricsPath)).status, 404);
  const HttpResponse metrics = api_->HandleAdmin(Request("GET", kMetricsPath));
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.body.find("ravo_verify_total{result=\"valid\"} 0"), std::string::npos);
  for (const char* method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    const HttpResponse open = api_->HandlePublic(Request(method, kHealthPath));
    EXPECT_EQ(open.status, 200) << open.body;
    EXPECT_EQ(api_->HandleAdmin(Request(method, kHealthPath)).status, 200);
  }
  const HttpResponse post = api_->HandlePublic(Request("POST", kHealthPath));
  EXPECT_EQ(post.status, 405);
  // The exchange and the verify API are not on the operators' port.
  EXPECT_EQ(api_->HandleAdmin(Request("GET", kServletPath)).status, 404);
  EXPECT_EQ(api_->HandleAdmin(VerifyRequest(kKey, "10.0.0.1")).status, 404);
}

// After kApiKeyFailuresPerMinute wrong keys from one client, even the right key gets 429, while
// another client still gets 200. Advancing the fixed clock by 60,000 ms, one minute, lets the
// first client through again.
TEST_F(IssuerApiTest, WrongApiKeysAreCountedPerClientThenRefusedWithoutACheck) {
  for (int i = 0; i < kApiKeyFailuresPerMinute; ++i)
    ASSERT_EQ(api_->HandlePublic(VerifyRequest("guess" + std::to_string(i), "2001:db8::7")).status,
              401)
        << i;
  // Now even the right key waits: the guesser cannot tell a hit from a refusal.
  const HttpResponse held = api_->HandlePublic(VerifyRequest(kKey, "2001:db8::7"));
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(api_->HandlePublic(VerifyRequest(kKey, "10.0.0.9")).status, 200)
      << "another client is unaffected";
  clock_.Advance(60'000);
  EXPECT_EQ(api_->HandlePublic(VerifyRequest(kKey, "2001:db8::7")).status, 200);
  // Each refusal is logged with the full address; the keys tried are not.
  const std::string log = logText_.str();
  EXPECT_NE(log.find("api-key serial=- service=- result=wrong_api_key client=2001:db8::7"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("result=too_many_wrong_keys client=2001:db8::7"), std::string::npos) << log;
  // None of the wrong keys tried, all starting "guess", may appear in the log.
  EXPECT_EQ(log.find("guess"), std::string::npos) << log;
}

TEST_F(IssuerApiTest, HealthIsUnavailableWhileTheDatabaseTakesNoWrites) {
  // Another process holds SQLite's write lock: reads would still pass, writes cannot.
  std::string error;
  const auto other = ConnectSqlite(dir_ + "/issuer.db", &error);
  ASSERT_TRUE(other) << error;
  // BEGIN IMMEDIATE takes SQLite's write lock on the second connection and keeps it until the
  // ROLLBACK below.
  ASSERT_TRUE(other->Exec("BEGIN IMMEDIATE").ok);
  const HttpResponse stuck = api_->HandlePublic(Request("GET", kHealthPath));
  EXPECT_EQ(stuck.status, 503);
  EXPECT_NE(stuck.body.find("takes no writes"), std::string::npos) << stuck.body;
  ASSERT_TRUE(other->Exec("ROLLBACK").ok);
  EXPECT_EQ(api_->HandlePublic(Request("GET", kHealthPath)).status, 200);
}

}  // namespace
}  // namespace ravo::server
