// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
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
  // Starts one PostgreSQL server for the whole suite. A failed start is only recorded in started_
  // and startError_, not asserted. That lets the SQLite cases still run, while each PostgreSQL
  // case fails in SetUp with the recorded message.
  static void SetUpTestSuite() {
    postgres_ = new PostgresServer();
    started_ = postgres_->Start(&startError_);
  }
  // Runs once after every case of both engines has finished. It resets the pointer so nothing
  // later sees a deleted server.
  static void TearDownTestSuite() {
    delete postgres_;
    postgres_ = nullptr;
  }

  // Gives every case a fresh, migrated database, so no case sees rows left by another. Migrate
  // must succeed here before any test body touches db_.
  void SetUp() override {
    if (GetParam() == DatabaseKind::kSqlite) {
      // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
      // rather than a string literal.
      char pattern[] = "/tmp/ravo-db-XXXXXX";
      dir_ = ::mkdtemp(pattern);
      url_ = {DatabaseKind::kSqlite, dir_ + "/issuer.db"};
    } else {
      // No PostgreSQL is a failure: these cases are what shows the issuer works on it.
      ASSERT_TRUE(started_) << startError_;
      // The counter is static, so names stay distinct across the whole suite: the first PostgreSQL
      // case gets "case1", the next "case2", and so on.
      const std::string name = "case" + std::to_string(++databases_);
      std::string error;
      ASSERT_TRUE(postgres_->CreateDatabase(name, &error)) << error;
      url_ = {DatabaseKind::kPostgres, postgres_->Uri(name)};
    }
    // Connect already reports the open error. The ASSERT stops the case before Migrate would
    // dereference a null connection.
    db_ = Connect();
    ASSERT_TRUE(db_);
    std::string error;
    ASSERT_TRUE(db_->Migrate(&error)) << error;
  }
  void TearDown() override {
    // The connection is closed before the directory is removed, so the SQLite file is no longer
    // open when it is deleted.
    db_.reset();
    // dir_ stays empty for PostgreSQL cases, so only SQLite cases remove anything here.
    if (!dir_.empty())
      fs::remove_all(dir_);
  }

  // Opens a new connection to this case's database and returns null on failure. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<Database> Connect() {
    std::string error;
    auto db = OpenDatabase(url_, &error);
    EXPECT_TRUE(db) << error;
    return db;
  }

  // `work` on `threads` threads at once, each with a connection of its own, as processes have.
  void OnSeparateConnections(int threads, const std::function<void(Database&, int)>& work) {
    // Every connection is opened before any thread starts, so time spent connecting does not
    // spread the threads out.
    std::vector<std::unique_ptr<Database>> connections;
    for (int i = 0; i < threads; ++i)
      connections.push_back(Connect());
    // Threads spin on this flag until all of them exist, so the work on every connection starts as
    // nearly at once as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
      // The references stay valid because every thread is joined before the function returns. The
      // index is copied, so each thread works on its own connection.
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

  // Every row shares service "1001" and sealed seed "c2VhbGVk", which the cases read back; only
  // the serial differs between calls.
  static TokenRow Token(const std::string& serial) {
    return TokenRow{serial, "1001", "c2VhbGVk", std::string(32, 'a'), 1700000000};
  }

  static PostgresServer* postgres_;
  static bool started_;
  static std::string startError_;
  // Counts PostgreSQL databases created so far; SetUp uses it for names.
  static int databases_;
  std::string dir_;
  DatabaseUrl url_;
  std::unique_ptr<Database> db_;
};

PostgresServer* DatabaseTest::postgres_ = nullptr;
bool DatabaseTest::started_ = false;
std::string DatabaseTest::startError_;
int DatabaseTest::databases_ = 0;

// Migrating a database already at version 2 must keep its rows. Four connections migrating at the
// same moment must all succeed, and the version must stay 2.
TEST_P(DatabaseTest, SchemaIsVersionedAndMigratingAgainChangesNothing) {
  EXPECT_EQ(db_->SchemaVersion(), 2);
  ASSERT_EQ(db_->InsertToken(Token("111122223333")), InsertResult::kInserted);
  // Processes starting together on one database all come up.
  std::atomic<int> ok{0};
  OnSeparateConnections(4, [&](Database& db, int) {
    std::string error;
    ok += db.Migrate(&error) ? 1 : 0;
  });
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(db_->SchemaVersion(), 2);
  // Set to true first, so the check below proves FindToken clears the flag on success.
  bool failed = true;
  EXPECT_TRUE(db_->FindToken("111122223333", &failed).has_value());
  EXPECT_FALSE(failed);
}

// A second insert under a taken serial is reported as kDuplicate and leaves the first row as it
// was: service stays "1001", not "2002". A new row starts with lastMinute -1 and unlocked. Lookup
// is exact: the 11-digit prefix "11112222333" finds nothing, and a miss is not a failure.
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

// Eight connections each make five read-modify-write updates of one row, 40 in all. failCount
// starts at 0, so it must end at 40. lastMinute starts at -1, so it must end at 39. Any lost
// update would leave them lower.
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
            // Yielding between the read and the write widens the window in which an unlocked read
            // could be overwritten.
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
  // An unknown serial returns false but leaves failed false, so "no such token" is told apart from
  // a database error.
  EXPECT_FALSE(db_->UpdateTokenAtomically(
      "000000000000", [](const TokenRow&) { return std::optional<TokenState>(); }, &failed));
  EXPECT_FALSE(failed);
}

// The forced state sets lastMinute to 5 and locks the token. Unlock must clear the lock and the
// fail count but keep lastMinute at 5. For an unknown serial, Unlock returns false without setting
// failed.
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

// Eight connections insert rows with distinct serials but one session digest. Exactly one insert
// must succeed and the other seven must get kSessionUsed.
TEST_P(DatabaseTest, ASessionIssuesOneTokenEvenToRacingConnections) {
  // Eight processes finishing the same exchange with serials of their own: one token.
  std::atomic<int> inserted{0};
  std::atomic<int> used{0};
  OnSeparateConnections(8, [&](Database& db, int i) {
    // Appending the thread index gives twelve-digit serials, e.g. thread 3 gets "555566660003".
    TokenRow row = Token("55556666000" + std::to_string(i));
    row.sessionDigest = std::string(64, 'd');
    switch (db.InsertToken(row)) {
      case InsertResult::kInserted:
        ++inserted;
        break;
      case InsertResult::kSessionUsed:
        ++used;
        break;
      // The serials are all distinct, so any other result, kDuplicate included, is a failure.
      default:
        ADD_FAILURE() << "serial " << row.serial;
    }
  });
  EXPECT_EQ(inserted.load(), 1);
  EXPECT_EQ(used.load(), 7);
  // Tokens from before sessions were recorded have none, and never stand in each other's way.
  EXPECT_EQ(db_->InsertToken(Token("111100000001")), InsertResult::kInserted);
  EXPECT_EQ(db_->InsertToken(Token("111100000002")), InsertResult::kInserted);
  // A serial drawn twice is still told apart from a session used twice.
  TokenRow again = Token("111100000001");
  again.sessionDigest = std::string(64, 'e');
  // The serial check must still win: a taken serial is kDuplicate even when its digest is new.
  EXPECT_EQ(db_->InsertToken(again), InsertResult::kDuplicate);
}

// A heartbeat must succeed on an idle database. On SQLite, a call made with 200 while another
// connection holds the write lock must fail with a message. Once the lock is released, a call with
// 1000 must succeed again.
TEST_P(DatabaseTest, HeartbeatProvesAWriteAndGivesUpBehindAHeldLock) {
  std::string error;
  ASSERT_TRUE(db_->Heartbeat(1'000, 1000, &error)) << error;
  if (GetParam() != DatabaseKind::kSqlite)
    return;  // PostgreSQL locks rows: a token's transaction does not stand in the heartbeat's way.
  ASSERT_EQ(db_->InsertToken(Token("111122223333")), InsertResult::kInserted);
  // Another connection holds SQLite's write lock for a while, as a stuck process would.
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::unique_ptr<Database> other = Connect();
  std::thread holder([&] {
    bool failed = false;
    // The callback runs inside the other connection's update, so its waiting loop keeps that
    // connection's write lock taken until release is set.
    other->UpdateTokenAtomically(
        "111122223333",
        [&](const TokenRow&) {
          // Tells the main thread the lock is held, so the heartbeat below is sure to meet it.
          holding = true;
          while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return std::optional<TokenState>();
        },
        &failed);
  });
  while (!holding.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(db_->Heartbeat(2'000, 200, &error));
  EXPECT_FALSE(error.empty());
  // Must come before the join, or the holder would loop forever and the join would never return.
  release = true;
  holder.join();
  EXPECT_TRUE(db_->Heartbeat(3'000, 1000, &error)) << error;
}

// Exchange keys read back unchanged. Purge(5000) removes a key whose expiresMillis is exactly
// 5000, so expiry at the purge time counts as expired. InitSetting never overwrites: the second
// call returns true, but the value stays "first". An unknown name gives no value.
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

// Runs every case once per engine, and the name function adds "Sqlite" or "Postgres" as the suffix
// of each case name.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest,
                         ::testing::Values(DatabaseKind::kSqlite, DatabaseKind::kPostgres),
                         [](const auto& info) {
                           return info.param == DatabaseKind::kSqlite ? "Sqlite" : "Postgres";
                         });

// "sqlite:" is stripped to leave the file path. A PostgreSQL URI, in either scheme, is kept whole
// as the target. An empty string, "sqlite:" with no path, another scheme and a bare path are all
// refused.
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
