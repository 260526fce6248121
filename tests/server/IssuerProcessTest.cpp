// SPDX-License-Identifier: Apache-2.0
// `ravo-issuer serve` as the operator runs it: processes on one PostgreSQL database acting as one
// issuer, the default SQLite database across restarts, the verify API and the operations side.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeRandom.h"
#include "IssuerClient.h"
#include "IssuerProcess.h"
#include "PostgresServer.h"
#include "crypto/Base64.h"
#include "platform/Hex.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

// SetUp writes this key to api.key, and Verify sends it as a Bearer token by default.
constexpr char kApiKey[] = "op-key-7f3a9c-2d41b8e6f05a9c37d1e2b4a6";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The API's answer for a password, "status body".
HttpReply Verify(std::uint16_t port, const std::string& serial, const std::string& otp,
                 const std::string& key = kApiKey) {
  // The serial and otp are put into the body unencoded, so callers pass forms that are already
  // encoded, such as "%20" or "+". An empty key leaves the Authorization header out entirely.
  std::map<std::string, std::string> headers = {
      {"Content-Type", "application/x-www-form-urlencoded"}};
  if (!key.empty())
    headers["Authorization"] = "Bearer " + key;
  return HttpRequestTo(port, "POST", "/RAVO/verify", "serial=" + serial + "&otp=" + otp, headers);
}

std::string Dashed(const std::string& serial) {
  // Groups the serial as 4-4-rest, e.g. "123412341234" becomes "1234-1234-1234".
  return serial.substr(0, 4) + "-" + serial.substr(4, 4) + "-" + serial.substr(8);
}

// What must never appear in a database dump or a log: the seed in any of its forms.
void ExpectNoSeed(const std::string& text, const Exchange& token, const std::string& where) {
  // Each form is checked by a prefix of 12 seed bytes: 24 hex characters in lower and upper case,
  // the first 24 Base64 characters, and the first 12 raw bytes.
  ASSERT_EQ(token.seed.size(), 64u);
  const std::string hex = ToHex(token.seed);
  std::string upper = hex;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& form :
       {hex.substr(0, 24), upper.substr(0, 24), Base64Encode(token.seed).substr(0, 24),
        std::string(token.seed.begin(), token.seed.begin() + 12)}) {
    EXPECT_EQ(text.find(form), std::string::npos) << where << " holds the seed";
  }
}

class IssuerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravo-issuer-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // The second line checks that only the first line of the file is taken as the key.
    std::ofstream(dir_ + "/api.key") << kApiKey << "\nsecond line is not the key\n";
    // Secrets are refused in files others may read.
    fs::permissions(dir_ + "/api.key", fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override {
    // SIGTERM ends each cleanly (and, under the sanitizers, without a finding).
    for (auto& server : servers_)
      EXPECT_EQ(server->Stop(), 0);
    servers_.clear();
    fs::remove_all(dir_);
  }

  // The processes are held through unique_ptr, so the returned reference stays valid when servers_
  // grows. Each process lives until TearDown.
  IssuerProcess& Serve(std::vector<std::string> args, const std::string& log) {
    servers_.push_back(std::make_unique<IssuerProcess>(BuiltProgram("ravo-issuer"), std::move(args),
                                                       dir_ + "/" + log));
    EXPECT_TRUE(servers_.back()->running()) << servers_.back()->listeningLine();
    return *servers_.back();
  }

  std::string dir_;
  // Seeded with 42 and shared by every exchange in a test, so each exchange draws different values
  // from it.
  FakeRandom token_{42};
  std::vector<std::unique_ptr<IssuerProcess>> servers_;
};

class PostgresIssuerTest : public IssuerTest {
 protected:
  // One PostgreSQL server serves the whole suite. A failed start is not fatal here: it is kept and
  // reported by every test's SetUp.
  static void SetUpTestSuite() {
    postgres_ = new PostgresServer();
    started_ = postgres_->Start(&error_);
  }
  static void TearDownTestSuite() {
    delete postgres_;
    postgres_ = nullptr;
  }

  void SetUp() override {
    IssuerTest::SetUp();
    ASSERT_TRUE(started_) << error_;
    // Each test gets its own database: issuer1, issuer2, and so on.
    database_ = "issuer" + std::to_string(++count_);
    std::string error;
    ASSERT_TRUE(postgres_->CreateDatabase(database_, &error)) << error;
    // Two processes use one database and one master key file. "a" is started first, so servers_[0]
    // is A() and servers_[1] is B().
    for (const char* name : {"a", "b"}) {
      Serve({"--db", postgres_->Uri(database_), "--master-key", dir_ + "/shared.key",
             "--api-key-file", dir_ + "/api.key", "--data", dir_ + "/unused"},
            std::string(name) + ".log");
    }
  }

  std::uint16_t A() const { return servers_[0]->port(); }
  std::uint16_t B() const { return servers_[1]->port(); }

  static PostgresServer* postgres_;
  static bool started_;
  static std::string error_;
  static int count_;
  std::string database_;
};

PostgresServer* PostgresIssuerTest::postgres_ = nullptr;
bool PostgresIssuerTest::started_ = false;
std::string PostgresIssuerTest::error_;
int PostgresIssuerTest::count_ = 0;

TEST_F(PostgresIssuerTest, TwoProcessesFinishEachOthersExchangesAndRefuseReplaysAtEither) {
  // The hello goes to A and the nonce to B; the second exchange reverses the order.
  const Exchange first = RunExchange(A(), B(), "1001", token_);
  ASSERT_EQ(first.serial.size(), 12u) << first.helloReply << "\n" << first.nonceReply;
  const Exchange second = RunExchange(B(), A(), "2002", token_);
  ASSERT_EQ(second.serial.size(), 12u) << second.nonceReply;
  EXPECT_NE(first.serial, second.serial);

  const std::string otp = PasswordAt(first, NowMinute());
  const HttpReply valid = Verify(A(), first.serial, otp);
  EXPECT_EQ(valid.status, 200);
  EXPECT_EQ(valid.headers.at("content-type"), "application/json");
  EXPECT_EQ(valid.body, "{\"result\": \"valid\"}\n");
  // The used password is a replay at the other process and under the dashed serial. This shows
  // that the state is shared and that dashes are ignored.
  EXPECT_EQ(Verify(B(), first.serial, otp).body, "{\"result\": \"replayed\"}\n");
  EXPECT_EQ(Verify(A(), Dashed(first.serial), otp).body, "{\"result\": \"replayed\"}\n");
  // Counter 1 gives a different password in the same minute, so the second token is not held back
  // by the first password.
  EXPECT_EQ(Verify(B(), second.serial, PasswordAt(second, NowMinute(), 1)).body,
            "{\"result\": \"valid\"}\n");
  EXPECT_EQ(Verify(A(), "000011112222", otp).body, "{\"result\": \"unknown\"}\n");

  const std::string dump = postgres_->Dump(database_);
  // This check proves the dump holds the token data, so the seed checks that follow have something
  // real to search.
  ASSERT_NE(dump.find(first.serial), std::string::npos) << "the dump holds the tokens";
  ExpectNoSeed(dump, first, "pg_dump");
  ExpectNoSeed(dump, second, "pg_dump");

  // Both processes are stopped before their logs are read.
  for (auto& s : servers_)
    EXPECT_EQ(s->Stop(), 0);
  const std::string logs = ReadAll(dir_ + "/a.log") + ReadAll(dir_ + "/b.log");
  EXPECT_NE(logs.find("issue serial=" + first.serial +
                      " service=1001 result=issued "
                      "client=127.0.0.1"),
            std::string::npos)
      << logs;
  EXPECT_NE(logs.find("verify serial=" + first.serial + " service=1001 result=replayed"),
            std::string::npos)
      << logs;
  ExpectNoSeed(logs, first, "the log");
  // Neither the seed nor the password may appear in either log.
  EXPECT_EQ(logs.find(otp), std::string::npos) << "the log holds a password";
}

TEST_F(PostgresIssuerTest, OnePasswordSentToBothProcessesAtOnceIsValidOnce) {
  const Exchange token = RunExchange(A(), A(), "1001", token_);
  ASSERT_EQ(token.serial.size(), 12u) << token.nonceReply;
  // Counters 0, 1 and 2 give each round a fresh password, even when all rounds fall within one
  // minute.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string otp = PasswordAt(token, NowMinute(), round);
    std::vector<std::future<HttpReply>> replies;
    for (int i = 0; i < 8; ++i) {
      // i is captured by value. The rest is captured by reference and stays alive until every
      // get() below has returned.
      replies.push_back(std::async(std::launch::async, [&, i] {
        return Verify(i % 2 == 0 ? A() : B(), token.serial, otp);
      }));
    }
    int valid = 0;
    int replayed = 0;
    for (auto& r : replies) {
      const std::string body = r.get().body;
      valid += body == "{\"result\": \"valid\"}\n" ? 1 : 0;
      replayed += body == "{\"result\": \"replayed\"}\n" ? 1 : 0;
    }
    // Of the 8 concurrent requests, spread over both processes, exactly one is accepted and the
    // other 7 are replays.
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(replayed, 7);
  }
}

TEST_F(PostgresIssuerTest, TenFailuresLockAtEveryProcessUntilUnlockAndAClockHintIsGiven) {
  const Exchange token = RunExchange(A(), B(), "1001", token_);
  ASSERT_EQ(token.serial.size(), 12u) << token.nonceReply;
  // The hints count minutes from the server's clock: both must be asked within the same minute.
  const std::int64_t now = NowMinuteWithRoom(20);
  const HttpReply behind = Verify(A(), token.serial, PasswordAt(token, now - 6));
  // A password from 6 minutes ago counts as failure 1, and the reply hints at an offset of -6.
  EXPECT_EQ(behind.body, "{\"result\": \"invalid\", \"clock_offset_minutes\": -6}\n");
  const HttpReply ahead = Verify(B(), token.serial, PasswordAt(token, now + 4, 2));
  EXPECT_EQ(ahead.body, "{\"result\": \"invalid\", \"clock_offset_minutes\": 4}\n");
  // i runs from 2 to 9, which adds 8 failures for a total of 10. A wrong password is still
  // answered with 200, and the result goes in the body.
  for (int i = 2; i < 10; ++i)
    EXPECT_EQ(Verify(i % 2 ? A() : B(), token.serial, "00000000").status, 200);
  const std::string right = PasswordAt(token, NowMinute(), 5);
  // After 10 failures even the right password is refused at both processes.
  EXPECT_EQ(Verify(A(), token.serial, right).body, "{\"result\": \"locked\"}\n");
  EXPECT_EQ(Verify(B(), token.serial, right).body, "{\"result\": \"locked\"}\n");

  const ProgramResult unlock =
      RunProgram({BuiltProgram("ravo-issuer"), "unlock", "--db", postgres_->Uri(database_),
                  "--serial", Dashed(token.serial)});
  EXPECT_EQ(unlock.exitCode, 0) << unlock.err;
  EXPECT_EQ(unlock.out, "unlocked\n");
  EXPECT_EQ(Verify(B(), token.serial, right).body, "{\"result\": \"valid\"}\n");
  // The command line shares the database: the same password is a replay there too.
  const ProgramResult again =
      RunProgram({BuiltProgram("ravo-issuer"), "verify", "--db", postgres_->Uri(database_),
                  "--master-key", dir_ + "/shared.key", "--serial", token.serial, "--otp", right});
  // Exit code 1 with "replayed": the command line sees the password that the API just accepted.
  EXPECT_EQ(again.exitCode, 1) << again.err;
  EXPECT_EQ(again.out, "replayed\n");
}

TEST_F(PostgresIssuerTest, HealthAndMetricsSpeakForTheProcess) {
  const HttpReply health = HttpRequestTo(A(), "GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  const Exchange token = RunExchange(A(), A(), "1001", token_);
  ASSERT_EQ(token.serial.size(), 12u);
  Verify(A(), token.serial, PasswordAt(token, NowMinute()));
  Verify(A(), token.serial, "00000000");
  // The counters are for operators only: not on the public port.
  EXPECT_EQ(HttpRequestTo(A(), "GET", "/metrics").status, 404);
  const HttpReply metrics = HttpRequestTo(servers_[0]->adminPort(), "GET", "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_TRUE(metrics.headers.at("content-type").starts_with("text/plain; version=0.0.4"));
  // Each sample line is preceded by "\n", so a name that merely ends in the same text cannot
  // match.
  for (const char* line :
       {"\nravo_issued_total 1\n", "\nravo_verify_total{result=\"valid\"} 1\n",
        "\nravo_verify_total{result=\"invalid\"} 1\n",
        "\nravo_verify_total{result=\"replayed\"} 0\n", "# TYPE ravo_issued_total counter\n"}) {
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line << metrics.body;
  }

  // Without the database the process says so, and comes back with it.
  postgres_->Query("postgres", "ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS false");
  postgres_->Query(
      "postgres",
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_ + "'");
  EXPECT_EQ(HttpRequestTo(A(), "GET", "/healthz").status, 503);
  postgres_->Query("postgres", "ALTER DATABASE " + database_ + " ALLOW_CONNECTIONS true");
  // Connections are allowed again and health recovers without a restart.
  EXPECT_EQ(HttpRequestTo(A(), "GET", "/healthz").status, 200);
}

TEST_F(IssuerTest, DefaultSqliteKeepsTokensAcrossRestartsWithTheSeedSealed) {
  const std::string data = dir_ + "/data";
  std::string serial;
  Exchange token;
  {
    IssuerProcess& first = Serve({"--data", data}, "first.log");
    token = RunExchange(first.port(), first.port(), "3003", token_);
    ASSERT_EQ(token.serial.size(), 12u) << token.nonceReply;
    EXPECT_EQ(first.Stop(), 0);
  }
  struct stat key {};
  ASSERT_EQ(::stat((data + "/master.key").c_str(), &key), 0);
  // The generated master key is 32 bytes with mode 0600.
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(key.st_size, 32);
  ASSERT_TRUE(fs::exists(data + "/issuer.db"));
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // Only master.key and files whose names start with issuer.db may be in the folder.
    EXPECT_TRUE(name == "master.key" || name.starts_with("issuer.db")) << "stray file " << name;
  }

  // A restart serves the same tokens; the command line and the API see one state.
  IssuerProcess& second = Serve({"--data", data, "--api-key-file", dir_ + "/api.key"}, "s.log");
  const std::string otp = PasswordAt(token, NowMinute());
  const ProgramResult verified = RunProgram({BuiltProgram("ravo-issuer"), "verify", "--data", data,
                                             "--serial", Dashed(token.serial), "--otp", otp});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_EQ(verified.out, "valid\n");
  EXPECT_EQ(Verify(second.port(), Dashed(token.serial), otp).body, "{\"result\": \"replayed\"}\n");
  // "%20" decodes to a space inside the serial, and the serial is still accepted.
  const std::string spaced = token.serial.substr(0, 4) + "%20" + token.serial.substr(4);
  EXPECT_EQ(Verify(second.port(), spaced, PasswordAt(token, NowMinute(), 1)).body,
            "{\"result\": \"valid\"}\n");
  EXPECT_EQ(second.Stop(), 0);

  // The dump runs after the server has stopped.
  const ProgramResult dump = RunProgram({"/usr/bin/sqlite3", data + "/issuer.db", ".dump"});
  ASSERT_EQ(dump.exitCode, 0) << "sqlite3 is installed by scripts/setup.sh: " << dump.err;
  ASSERT_NE(dump.out.find(token.serial), std::string::npos);
  ExpectNoSeed(dump.out, token, "sqlite3 .dump");
  std::string files;
  for (const auto& entry : fs::directory_iterator(data))
    files += ReadAll(entry.path().string());
  ExpectNoSeed(files, token, "the data folder");
}

TEST_F(IssuerTest, TheVerifyApiAnswersOnlyWithTheKeyAndAWellFormedBody) {
  IssuerProcess& open = Serve({"--data", dir_ + "/d"}, "open.log");
  // Without --api-key-file the verify path answers 404.
  EXPECT_EQ(Verify(open.port(), "123412341234", "12345678").status, 404);
  EXPECT_EQ(open.Stop(), 0);

  IssuerProcess& api = Serve({"--data", dir_ + "/d", "--api-key-file", dir_ + "/api.key"}, "a.log");
  const std::uint16_t port = api.port();
  // A missing key, a wrong key and the right key with one extra character are each refused with
  // 401.
  EXPECT_EQ(Verify(port, "123412341234", "12345678", "").status, 401);
  EXPECT_EQ(Verify(port, "123412341234", "12345678", "wrong").status, 401);
  EXPECT_EQ(Verify(port, "123412341234", "12345678", std::string(kApiKey) + "x").status, 401);
  const std::map<std::string, std::string> auth = {
      {"Authorization", "Bearer " + std::string(kApiKey)}};
  // Each body is malformed: a field is missing, the serial has a letter, the otp has 7 digits, or
  // the body is JSON.
  for (const char* body : {"", "serial=123412341234", "otp=12345678", "serial=12a4&otp=12345678",
                           "serial=123412341234&otp=1234567", "{\"serial\":\"1\"}"}) {
    SCOPED_TRACE(body);
    const HttpReply reply = HttpRequestTo(port, "POST", "/RAVO/verify", body, auth);
    EXPECT_EQ(reply.status, 400) << reply.body;
  }
  // A dashed serial is well formed, and an unknown token still returns 200 with "unknown".
  EXPECT_EQ(Verify(port, "1234-1234-1234", "12345678").body, "{\"result\": \"unknown\"}\n");
  // Spaces as a form encodes them, and a body ending in a line break, are still well formed.
  EXPECT_EQ(Verify(port, "1234+1234+1234", "12345678").body, "{\"result\": \"unknown\"}\n");
  EXPECT_EQ(
      HttpRequestTo(port, "POST", "/RAVO/verify", "serial=123412341234&otp=12345678\r\n", auth)
          .body,
      "{\"result\": \"unknown\"}\n");
  // The known path with the wrong method gets 405, and an unknown path gets 404.
  EXPECT_EQ(HttpRequestTo(port, "GET", "/RAVO/verify", "", auth).status, 405);
  EXPECT_EQ(HttpRequestTo(port, "GET", "/nothing").status, 404);
}

TEST_F(IssuerTest, ASecondServerOnATakenPortFailsAndTouchesNothing) {
  IssuerProcess& first = Serve({"--data", dir_ + "/one"}, "one.log");
  const ProgramResult second = RunProgram({BuiltProgram("ravo-issuer"), "serve", "--port",
                                           std::to_string(first.port()), "--data", dir_ + "/two"});
  // A taken port is a refused start, exit code 1, and the error names the address.
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out, "");
  // The data folder for the second server is never created.
  EXPECT_FALSE(fs::exists(dir_ + "/two"));
  EXPECT_EQ(HttpRequestTo(first.port(), "GET", "/healthz").status, 200);
}

TEST_F(IssuerTest, VersionHelpAndRefusedStartUps) {
  const ProgramResult version = RunProgram({BuiltProgram("ravo-issuer"), "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("ravo-issuer ")) << version.out;
  const ProgramResult help = RunProgram({BuiltProgram("ravo-issuer"), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"serve", "verify", "unlock", "otp"})
    EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;

  // Nine bytes at mode 0600: the refusal can only be about the size, not the mode.
  std::ofstream(dir_ + "/short.key") << "too short";
  fs::permissions(dir_ + "/short.key", fs::perms::owner_read | fs::perms::owner_write);
  const ProgramResult badKey =
      RunProgram({BuiltProgram("ravo-issuer"), "serve", "--port", "0", "--data", dir_ + "/k",
                  "--master-key", dir_ + "/short.key"});
  EXPECT_EQ(badKey.exitCode, 1);
  EXPECT_NE(badKey.err.find("must hold exactly 32 bytes"), std::string::npos) << badKey.err;
  const ProgramResult badDb = RunProgram(
      {BuiltProgram("ravo-issuer"), "serve", "--port", "0", "--db", "mysql://localhost/x"});
  // A database URI with an unsupported scheme is a usage error, exit code 2.
  EXPECT_EQ(badDb.exitCode, 2);
  EXPECT_NE(badDb.err.find("--db"), std::string::npos) << badDb.err;
}

}  // namespace
}  // namespace ravo::testing
