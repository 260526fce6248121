// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "server/Database.h"

namespace ravo::server {
namespace {

namespace fs = std::filesystem;
using testing::PostgresServer;

// Every case runs on both engines; each case gets a database of its own.
class DatabaseTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  static void SetUpTestSuite() {
    postgres_ = new PostgresServer();
    started_ = postgres_->Start(&startError_);
  }
  static void TearDownTestSuite() {
    delete postgres_;
    postgres_ = nullptr;
  }

  void SetUp() override {
    if (GetParam() == DatabaseKind::kSqlite) {
      char pattern[] = "/tmp/ravo-db-XXXXXX";
      dir_ = ::mkdtemp(pattern);
      url_ = {DatabaseKind::kSqlite, dir_ + "/issuer.db"};
    } else {
      // No PostgreSQL is a failure: these cases are what shows the issuer works on it.
      ASSERT_TRUE(started_) << startError_;
      const std::string name = "case" + std::to_string(++databases_);
      std::string error;
      ASSERT_TRUE(postgres_->CreateDatabase(name, &error)) << error;
      url_ = {DatabaseKind::kPostgres, postgres_->Uri(name)};
    }
    db_ = Connect();
    ASSERT_TRUE(db_);
    std::string error;
    ASSERT_TRUE(db_->Migrate(&error)) << error;
  }
  void TearDown() override {
    db_.reset();
    if (!dir_.empty())
      fs::remove_all(dir_);
  }

  std::unique_ptr<Database> Connect() {
    std::string error;
    auto db = OpenDatabase(url_, &error);
    EXPECT_TRUE(db) << error;
    return db;
  }

  // `work` on `threads` threads at once, each with a connection of its own, as processes have.
  void OnSeparateConnections(int threads, const std::function<void(Database&, int)>& work) {
    std::vector<std::unique_ptr<Database>> connections;
    for (int i = 0; i < threads; ++i)
      connections.push_back(Connect());
    std::atomic<bool> go{false};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
      running.emplace_back([&, i] {
        while (!go.load()) {
        }
        work(*connections[i], i);
      });
    }
    go = true;
    for (auto& t : running)
      t.join();
  }

  static TokenRow Token(const std::string& serial) {
    return TokenRow{serial, "1001", "c2VhbGVk", std::string(32, 'a'), 1700000000};
  }
  static SessionRow Session(const std::string& id, const std::string& address,
                            std::int64_t expires) {
    return SessionRow{id, "1001", "bm9uY2U=", "key1", address, expires};
  }

  static PostgresServer* postgres_;
  static bool started_;
  static std::string startError_;
  static int databases_;
  std::string dir_;
  DatabaseUrl url_;
  std::unique_ptr<Database> db_;
};

PostgresServer* DatabaseTest::postgres_ = nullptr;
bool DatabaseTest::started_ = false;
std::string DatabaseTest::startError_;
int DatabaseTest::databases_ = 0;

TEST_P(DatabaseTest, SchemaIsVersionedAndMigratingAgainChangesNothing) {
  EXPECT_EQ(db_->SchemaVersion(), 1);
  ASSERT_EQ(db_->InsertToken(Token("111122223333")), InsertResult::kInserted);
  // Processes starting together on one database all come up.
  std::atomic<int> ok{0};
  OnSeparateConnections(4, [&](Database& db, int) {
    std::string error;
    ok += db.Migrate(&error) ? 1 : 0;
  });
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(db_->SchemaVersion(), 1);
  bool failed = true;
  EXPECT_TRUE(db_->FindToken("111122223333", &failed).has_value());
  EXPECT_FALSE(failed);
}

TEST_P(DatabaseTest, TokensAreFoundByExactSerialAndNeverOverwritten) {
  ASSERT_EQ(db_->InsertToken(Token("111122223333")), InsertResult::kInserted);
  TokenRow other = Token("111122223333");
  other.service = "2002";
  EXPECT_EQ(db_->InsertToken(other), InsertResult::kDuplicate);
  bool failed = true;
  const auto found = db_->FindToken("111122223333", &failed);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->service, "1001");
  EXPECT_EQ(found->sealedSeed, "c2VhbGVk");
  EXPECT_EQ(found->lastMinute, -1);
  EXPECT_FALSE(found->locked);
  EXPECT_FALSE(db_->FindToken("11112222333", &failed).has_value());
  EXPECT_FALSE(failed);
}

TEST_P(DatabaseTest, AtomicUpdatesOfOneTokenNeverLoseEachOther) {
  ASSERT_EQ(db_->InsertToken(Token("111122223333")), InsertResult::kInserted);
  constexpr int kThreads = 8;
  constexpr int kEach = 5;
  OnSeparateConnections(kThreads, [&](Database& db, int) {
    for (int i = 0; i < kEach; ++i) {
      bool failed = false;
      // Read, think, write: without the row lock two would write the same count.
      EXPECT_TRUE(db.UpdateTokenAtomically(
          "111122223333",
          [](const TokenRow& row) {
            std::this_thread::yield();
            return std::optional<TokenState>(
                TokenState{row.lastMinute + 1, 0, row.failCount + 1, false});
          },
          &failed));
      EXPECT_FALSE(failed);
    }
  });
  bool failed = false;
  const auto row = db_->FindToken("111122223333", &failed);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->failCount, kThreads * kEach);
  EXPECT_EQ(row->lastMinute, kThreads * kEach - 1);
  EXPECT_FALSE(db_->UpdateTokenAtomically(
      "000000000000", [](const TokenRow&) { return std::optional<TokenState>(); }, &failed));
  EXPECT_FALSE(failed);
}

TEST_P(DatabaseTest, UnlockClearsTheLockAndTheCount) {
  ASSERT_EQ(db_->InsertToken(Token("111122223333")), InsertResult::kInserted);
  bool failed = false;
  ASSERT_TRUE(db_->UpdateTokenAtomically(
      "111122223333",
      [](const TokenRow&) {
        return std::optional<TokenState>(TokenState{5, 2, 10, true});
      },
      &failed));
  EXPECT_TRUE(db_->FindToken("111122223333", &failed)->locked);
  EXPECT_TRUE(db_->Unlock("111122223333", &failed));
  const auto row = db_->FindToken("111122223333", &failed);
  EXPECT_FALSE(row->locked);
  EXPECT_EQ(row->failCount, 0);
  EXPECT_EQ(row->lastMinute, 5) << "the replay mark stays";
  EXPECT_FALSE(db_->Unlock("999999999999", &failed));
  EXPECT_FALSE(failed);
}

TEST_P(DatabaseTest, SessionsAreCappedPerAddressAndInAllAndExpire) {
  const std::int64_t now = 1'000'000;
  EXPECT_EQ(db_->AdmitSession(Session("a1", "10.0.0.1", now + 100), 2, 3, now),
            SessionAdmission::kAdmitted);
  EXPECT_EQ(db_->AdmitSession(Session("a2", "10.0.0.1", now + 100), 2, 3, now),
            SessionAdmission::kAdmitted);
  EXPECT_EQ(db_->AdmitSession(Session("a3", "10.0.0.1", now + 100), 2, 3, now),
            SessionAdmission::kAddressFull);
  EXPECT_EQ(db_->AdmitSession(Session("b1", "10.0.0.2", now + 100), 2, 3, now),
            SessionAdmission::kAdmitted);
  EXPECT_EQ(db_->AdmitSession(Session("c1", "10.0.0.3", now + 100), 2, 3, now),
            SessionAdmission::kTableFull);
  EXPECT_EQ(db_->CountOpenSessions(now), std::optional<std::size_t>(3));
  EXPECT_EQ(db_->CountSessionsOf("10.0.0.1", now), std::optional<std::size_t>(2));
  // Expired sessions count for nothing and are taken by nobody.
  EXPECT_EQ(db_->CountOpenSessions(now + 100), std::optional<std::size_t>(0));
  EXPECT_EQ(db_->AdmitSession(Session("a4", "10.0.0.1", now + 300), 2, 3, now + 100),
            SessionAdmission::kAdmitted);
  bool failed = true;
  EXPECT_FALSE(db_->TakeSession("a1", now + 100, &failed).has_value());
  EXPECT_FALSE(failed);
  ASSERT_TRUE(db_->Purge(now + 100));
  EXPECT_EQ(db_->CountOpenSessions(0), std::optional<std::size_t>(1));
}

TEST_P(DatabaseTest, ASessionIsTakenOnceEvenByRacingConnections) {
  const std::int64_t now = 1'000'000;
  ASSERT_EQ(db_->AdmitSession(Session("s1", "10.0.0.1", now + 100), 5, 5, now),
            SessionAdmission::kAdmitted);
  std::atomic<int> taken{0};
  OnSeparateConnections(8, [&](Database& db, int) {
    bool failed = false;
    const auto session = db.TakeSession("s1", now, &failed);
    EXPECT_FALSE(failed);
    if (session) {
      ++taken;
      EXPECT_EQ(session->serverNonceText, "bm9uY2U=");
      EXPECT_EQ(session->keyId, "key1");
    }
  });
  EXPECT_EQ(taken.load(), 1);
}

TEST_P(DatabaseTest, ExchangeKeysAndSettingsKeepTheirValues) {
  ASSERT_TRUE(db_->InsertExchangeKey({"k1", "c2VhbGVkIGtleQ==", "bg==", "AQAB", 5000}));
  bool failed = true;
  const auto key = db_->FindExchangeKey("k1", &failed);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->sealedKey, "c2VhbGVkIGtleQ==");
  EXPECT_EQ(key->expiresMillis, 5000);
  ASSERT_TRUE(db_->Purge(5000));
  EXPECT_FALSE(db_->FindExchangeKey("k1", &failed).has_value());

  EXPECT_TRUE(db_->InitSetting("check", "first"));
  EXPECT_TRUE(db_->InitSetting("check", "second"));
  EXPECT_EQ(db_->Setting("check", &failed), "first");
  EXPECT_FALSE(db_->Setting("other", &failed).has_value());
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest,
                         ::testing::Values(DatabaseKind::kSqlite, DatabaseKind::kPostgres),
                         [](const auto& info) {
                           return info.param == DatabaseKind::kSqlite ? "Sqlite" : "Postgres";
                         });

TEST(DatabaseUrlTest, NamesTheEngine) {
  std::string error;
  EXPECT_EQ(ParseDatabaseUrl("sqlite:/var/lib/x.db", &error)->target, "/var/lib/x.db");
  EXPECT_EQ(ParseDatabaseUrl("postgresql://u@h/db", &error)->kind, DatabaseKind::kPostgres);
  EXPECT_EQ(ParseDatabaseUrl("postgres:///db?host=/tmp", &error)->target,
            "postgres:///db?host=/tmp");
  for (const char* bad : {"", "sqlite:", "mysql://h/db", "/var/lib/x.db"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseDatabaseUrl(bad, &error).has_value());
  }
}

}  // namespace
}  // namespace ravo::server
