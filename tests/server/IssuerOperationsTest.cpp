// SPDX-License-Identifier: Apache-2.0
// `ravo-issuer serve` as operators run it and break it: secrets in files others may read, a
// master key gone missing beside its database, a data folder left open, a full disk, signals
// while clients hold connections, and the log as journald reads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeRandom.h"
#include "IssuerClient.h"
#include "IssuerProcess.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

// Owner read and write only, mode 0600; the cases below add a single group or others read bit to
// it, so each refusal can only come from that one bit.
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// The whole file as a string. An unopened stream hands over no characters, so a missing file reads
// as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of its own statement, so the text is fully written
// before the mode is changed. The file is first created with the process's default mode.
void WriteFile(const std::string& path, const std::string& text, fs::perms perms) {
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

// Each test gets a fresh folder under /tmp, which is removed with everything in it afterwards.
class IssuerOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/ravo-ops-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the server to its exit, for starts that are meant to fail. It listens on any free port
  // with no operators' port, and the test's arguments are appended after these.
  ProgramResult Serve(std::vector<std::string> args) {
    std::vector<std::string> argv = {
        BuiltProgram("ravo-issuer"), "serve", "--port", "0", "--admin-listen", "none"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  }

  std::string dir_;
};

TEST_F(IssuerOperationsTest, SecretsOthersMayReadAndShortKeysAreRefusedNamingThePath) {
  const std::string data = dir_ + "/data";
  fs::create_directory(data);
  // The folder itself is kept at 0700, so only the mode or size of a key file can be the cause of
  // a refusal.
  fs::permissions(data, fs::perms::owner_all);
  const std::string goodKey(32, 'm');
  const std::string apiKey(40, 'a');
  struct Case {
    const char* why;
    std::function<void()> prepare;
    std::vector<std::string> args;
    std::string mention;
  };
  const Case cases[] = {
      {"master key readable by others",
       [&] { WriteFile(data + "/master.key", goodKey, kOwnerOnly | fs::perms::others_read); },
       {"--data", data},
       data + "/master.key is open to other users"},
      {"master key readable by the group",
       [&] { WriteFile(data + "/master.key", goodKey, kOwnerOnly | fs::perms::group_read); },
       {"--data", data},
       data + "/master.key is open to other users"},
      {"API key file readable by others",
       [&] {
         // A valid master key is written here so that only the API key file is left to fail. The
         // later cases reuse this master.key, because the cases share one folder and run in order.
         WriteFile(data + "/master.key", goodKey, kOwnerOnly);
         WriteFile(dir_ + "/api.key", apiKey, kOwnerOnly | fs::perms::others_read);
       },
       {"--data", data, "--api-key-file", dir_ + "/api.key"},
       dir_ + "/api.key is open to other users"},
      {"API key of one character",
       [&] { WriteFile(dir_ + "/api.key", "k\n", kOwnerOnly); },
       {"--data", data, "--api-key-file", dir_ + "/api.key"},
       "shorter than 32 characters"},
      {"API key of 31 characters",
       [&] { WriteFile(dir_ + "/api.key", std::string(31, 'k') + "\n", kOwnerOnly); },
       {"--data", data, "--api-key-file", dir_ + "/api.key"},
       "shorter than 32 characters"},
  };
  // SCOPED_TRACE tags every failure with the case's `why`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.prepare();
    const ProgramResult run = Serve(c.args);
    // Exit code 1 is a refused start, and the error text must name the file or the length rule.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "it never said it was listening";
    // A 40-character key is written only by the third case. This check makes sure that key's
    // content never appears in the error output.
    EXPECT_EQ(run.err.find(apiKey), std::string::npos) << "the key is not echoed";
  }
}

TEST_F(IssuerOperationsTest, AMissingMasterKeyBesideItsDatabaseIsNeverMadeAnew) {
  const std::string data = dir_ + "/data";
  {
    IssuerProcess first(BuiltProgram("ravo-issuer"), {"--data", data});
    ASSERT_TRUE(first.running()) << first.listeningLine();
    EXPECT_EQ(first.Stop(), 0);
  }
  // Kept so that, after the restore, it can be shown that the server reused the key and did not
  // replace it.
  const std::string original = ReadAll(data + "/master.key");
  ASSERT_EQ(original.size(), 32u);
  fs::rename(data + "/master.key", dir_ + "/backup.key");

  const ProgramResult run = Serve({"--data", data});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("no master key at " + data + "/master.key"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("restore"), std::string::npos) << run.err;
  // The server must refuse and also leave the path empty. A freshly made key would no longer
  // unseal the database that is still there.
  EXPECT_FALSE(fs::exists(data + "/master.key")) << "a restore-if-missing step must still run";

  // Restored, it serves again with the same key.
  fs::rename(dir_ + "/backup.key", data + "/master.key");
  IssuerProcess again(BuiltProgram("ravo-issuer"), {"--data", data});
  EXPECT_TRUE(again.running()) << again.listeningLine();
  // The restored file is unchanged byte for byte after the second start.
  EXPECT_EQ(ReadAll(data + "/master.key"), original);
}

TEST_F(IssuerOperationsTest, AnOpenDataFolderIsNarrowedToItsOwner) {
  const std::string data = dir_ + "/data";
  fs::create_directory(data);
  // 0755: the group and others can list and enter the folder. The server is expected to narrow it
  // to 0700.
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", data});
  ASSERT_TRUE(server.running()) << server.listeningLine();
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // The 0777 mask drops the file-type bits from st_mode, so that only the permission bits are
  // compared.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Connections from 127.0.0.2 and 127.0.0.3 that send half a request and then nothing.
std::vector<int> HoldConnections(std::uint16_t port, int count) {
  std::vector<int> held;
  for (int i = 0; i < count; ++i) {
    const int fd = ConnectFrom(i % 2 ? "127.0.0.2" : "127.0.0.3", port);
    // Failed connections are left out, so the caller checks how many came back.
    if (fd >= 0) {
      // The headers lack the blank line that ends a request, so the server keeps waiting for the
      // rest. Subtracting 1 from sizeof leaves out the string's terminating NUL.
      const char half[] = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
      ::send(fd, half, sizeof half - 1, MSG_NOSIGNAL);
      held.push_back(fd);
    }
  }
  return held;
}

TEST_F(IssuerOperationsTest, SigtermEndsTheServerAtOnceWhateverClientsHold) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", dir_ + "/data"});
    ASSERT_TRUE(server.running()) << server.listeningLine();
    // Thirty idle half-requests are still open when the signal arrives.
    const std::vector<int> held = HoldConnections(server.port(), 30);
    EXPECT_EQ(held.size(), 30u);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(server.pid(), signal), 0);
    int status = 0;
    // Bounded: a server that hangs fails the test instead of holding it.
    pid_t ended = 0;
    // Polls with WNOHANG every 20 ms for up to 10 s. waitpid returns 0 while the child is still
    // running.
    while ((ended = ::waitpid(server.pid(), &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // `ended` stays 0 if the 10 s ran out, and is -1 if waitpid itself failed.
    ASSERT_EQ(ended, server.pid()) << "still running 10 s after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Holding connections must not delay the exit: it has to come within 2 s of the signal.
    EXPECT_LT(took, std::chrono::seconds(2));
    // The sockets are closed only after the server has exited, so they were open for the whole
    // shutdown.
    for (const int fd : held)
      ::close(fd);
  }
}

TEST_F(IssuerOperationsTest, HealthIsUnavailableOnAFullDiskAndComesBack) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to mount a small tmpfs (CI runs as root)";
  const std::string disk = dir_ + "/disk";
  fs::create_directory(disk);
  // A 4 MiB tmpfs is filled quickly, and it leaves the rest of the machine's disk untouched.
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
  {
    IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", disk + "/data"});
    ASSERT_TRUE(server.running()) << server.listeningLine();
    EXPECT_EQ(HttpRequestTo(server.port(), "GET", "/healthz").status, 200);
    // Fill what is left of the disk.
    {
      std::ofstream filler(disk + "/filler", std::ios::binary);
      const std::string block(64 * 1024, 'x');
      // Writes 64 KiB blocks until a write or a flush fails because the tmpfs is full. The stream
      // is closed when its scope ends.
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
             filler.flush()) {
      }
    }
    const HttpReply full = HttpRequestTo(server.port(), "GET", "/healthz");
    EXPECT_EQ(full.status, 503) << full.body;
    EXPECT_NE(full.body.find("takes no writes"), std::string::npos) << full.body;
    // The operators' port reports the same full disk.
    EXPECT_EQ(HttpRequestTo(server.adminPort(), "GET", "/healthz").status, 503);
    // Freeing the space is enough for health to recover, without a restart.
    fs::remove(disk + "/filler");
    EXPECT_EQ(HttpRequestTo(server.port(), "GET", "/healthz").status, 200);
    EXPECT_EQ(server.Stop(), 0);
  }
  // The unmount comes after the server has stopped, because its open files would otherwise keep
  // the mount busy.
  EXPECT_EQ(::umount(disk.c_str()), 0) << std::strerror(errno);
}

TEST_F(IssuerOperationsTest, UnderJournaldEachLineCarriesItsLevelAndRequestBytesAreEscaped) {
  ::setenv("JOURNAL_STREAM", "8:12345", 1);
  // The environment variable is already set when the server starts, so the child inherits it. The
  // third argument sends the server's output to dir_/log.
  IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", dir_ + "/data"}, dir_ + "/log");
  // A start that fails says so at the error level.
  const ProgramResult refused = Serve({"--data", dir_ + "/data", "--api-key-file", dir_ + "/none"});
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_EQ(refused.exitCode, 1);
  // Under journald each line starts with a priority in the sd-daemon form: <3> error, <4> warning,
  // <6> info.
  EXPECT_TRUE(refused.err.starts_with("<3>ravo-issuer serve: ")) << refused.err;
  ASSERT_TRUE(server.running()) << server.listeningLine();
  FakeRandom random(5);
  const Exchange token = RunExchange(server.port(), server.port(), "1001", random, "127.0.0.7");
  // A 12-character serial means the exchange was issued.
  ASSERT_EQ(token.serial.size(), 12u) << token.nonceReply;
  // A service name with a terminal's escape sequence and a line break in it.
  HttpRequestTo(server.port(), "GET",
                "/RAVO/KeyExchangeServletV2?ProtocolVersion=2_0&MessageCode=ClientHello"
                "&OtpCaId=%1B%5D0%3Bx%07%0Afake&EncAlgorithm=RSA-OAEP");
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = ReadAll(dir_ + "/log");
  EXPECT_NE(log.find("<6>"), std::string::npos) << log;
  EXPECT_NE(log.find(" issue serial=" + token.serial +
                     " service=1001 result=issued "
                     "client=127.0.0.7\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("<4>"), std::string::npos) << log;
  // Control bytes reach the log as \xNN escapes while printable bytes stay as they are, so the
  // line feed in the service name cannot start a new log line.
  EXPECT_NE(log.find("service=\\x1b]0;x\\x07\\x0afake result=unknown_service"), std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "no raw escape reaches the log";
  std::istringstream lines(log);
  // Every line must start with a level. A raw line break taken from the request would leave a line
  // without one.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("<3>") || line.starts_with("<4>") || line.starts_with("<6>"))
        << line;
  }
}

TEST_F(IssuerOperationsTest, MetricsOnlyOnTheOperatorsPortWhichCanBeTurnedOff) {
  IssuerProcess server(BuiltProgram("ravo-issuer"), {"--data", dir_ + "/data"});
  ASSERT_TRUE(server.running()) << server.listeningLine();
  ASSERT_NE(server.adminPort(), 0);
  // The public port does not serve metrics, and the operators' port does.
  EXPECT_EQ(HttpRequestTo(server.port(), "GET", "/metrics").status, 404);
  EXPECT_EQ(HttpRequestTo(server.adminPort(), "GET", "/metrics").status, 200);
  EXPECT_EQ(HttpRequestTo(server.adminPort(), "GET", "/healthz").body, "ok");
  // The operators' port does not serve the key exchange path.
  EXPECT_EQ(HttpRequestTo(server.adminPort(), "GET", "/RAVO/KeyExchangeServletV2").status, 404);
  const HttpReply head = HttpRequestTo(server.port(), "HEAD", "/healthz");
  EXPECT_EQ(head.status, 200);
  // A HEAD reply has the status of a GET but no body.
  EXPECT_EQ(head.body, "");
  EXPECT_TRUE(head.headers.contains("date")) << "every reply carries the server's time";
  EXPECT_EQ(server.Stop(), 0);

  IssuerProcess quiet(BuiltProgram("ravo-issuer"),
                      {"--data", dir_ + "/data", "--admin-listen", "none"});
  ASSERT_TRUE(quiet.running()) << quiet.listeningLine();
  EXPECT_EQ(quiet.adminPort(), 0);
  // An address that is not numeric counts as a usage error, exit code 2, unlike the refused
  // starts, which exit with 1.
  const ProgramResult bad = Serve({"--data", dir_ + "/data", "--admin-listen", "localhost"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--admin-listen"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace ravo::testing
