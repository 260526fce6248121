// SPDX-License-Identifier: Apache-2.0
// The issuer behind a real nginx on loopback, as the README sets it up: each user behind the
// proxy is counted as themself, and a header a client sends on its own proves nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "FakeRandom.h"
#include "IssuerClient.h"
#include "IssuerProcess.h"
#include "issue/KeyExchange.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kNginx[] = "/usr/sbin/nginx";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port nobody listens on right now.
std::uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t size = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// nginx in the foreground with a configuration of the test's own, in a temporary folder.
class Nginx {
 public:
  Nginx(const std::string& dir, std::uint16_t upstream) : dir_(dir), port_(FreePort()) {
    fs::create_directories(dir_ + "/tmp");
    std::ofstream(dir_ + "/nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir_
        << "/nginx.pid;\nerror_log " << dir_ << "/error.log;\n"
        << "events { worker_connections 256; }\n"
        << "http {\n  access_log off;\n"
        << "  client_body_temp_path " << dir_ << "/tmp/body;\n"
        << "  proxy_temp_path " << dir_ << "/tmp/proxy;\n"
        << "  fastcgi_temp_path " << dir_ << "/tmp/fastcgi;\n"
        << "  uwsgi_temp_path " << dir_ << "/tmp/uwsgi;\n"
        << "  scgi_temp_path " << dir_ << "/tmp/scgi;\n"
        << "  upstream issuer { server 127.0.0.1:" << upstream << "; keepalive 8; }\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
        << "    location / {\n      proxy_pass http://issuer;\n"
        << "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
        << "      proxy_set_header Host $host;\n"
        << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
        << "    }\n  }\n}\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(kNginx, kNginx, "-p", dir_.c_str(), "-c", (dir_ + "/nginx.conf").c_str(), "-e",
              (dir_ + "/error.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up once it answers (its own 502 would do: the issuer is already running).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (HttpRequestTo(port_, "GET", "/healthz", "", {}, "127.0.0.1", 1000).status != 0) {
        up_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGQUIT);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool up() const { return up_; }
  std::uint16_t port() const { return port_; }
  std::string ErrorLog() const { return ReadAll(dir_ + "/error.log"); }

 private:
  std::string dir_;
  std::uint16_t port_;
  pid_t pid_ = -1;
  bool up_ = false;
};

std::string Hello() {
  return "/RAVO/KeyExchangeServletV2?" + BuildClientHello("1001");
}

std::string StatusOf(const HttpReply& reply) {
  return FormValue(reply.body, "StatusCode")
      .value_or("<none: " + std::to_string(reply.status) + ">");
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kNginx, X_OK) != 0)
      GTEST_SKIP() << "nginx is not installed (Debian package nginx; scripts/setup.sh installs it)";
    char pattern[] = "/tmp/ravo-proxy-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  void TearDown() override {
    if (!dir_.empty())
      fs::remove_all(dir_);
  }

  std::string dir_;
};

TEST_F(ProxyTest, BehindNginxEachClientHasItsOwnBudgetAndTheLogNamesIt) {
  IssuerProcess issuer(BuiltProgram("ravo-issuer"),
                       {"--data", dir_ + "/data", "--trusted-proxy", "127.0.0.1/32"},
                       dir_ + "/issuer.log");
  ASSERT_TRUE(issuer.running()) << issuer.listeningLine();
  Nginx nginx(dir_ + "/nginx", issuer.port());
  ASSERT_TRUE(nginx.up()) << nginx.ErrorLog();

  // One user's loop through the proxy uses up that user's budget only.
  for (int i = 0; i < 32; ++i)
    ASSERT_EQ(StatusOf(HttpRequestTo(nginx.port(), "GET", Hello(), "", {}, "127.0.0.20")), "0")
        << i;
  EXPECT_EQ(StatusOf(HttpRequestTo(nginx.port(), "GET", Hello(), "", {}, "127.0.0.20")), "6");
  EXPECT_EQ(StatusOf(HttpRequestTo(nginx.port(), "GET", Hello(), "", {}, "127.0.0.21")), "0");
  // A whole registration of another user goes through.
  FakeRandom random(3);
  const Exchange token = RunExchange(nginx.port(), nginx.port(), "2002", random, "127.0.0.22");
  ASSERT_EQ(token.serial.size(), 12u) << token.helloReply << "\n" << token.nonceReply;
  // A client's own X-Forwarded-For is kept by nginx on the left; the proxy's entry decides.
  EXPECT_EQ(StatusOf(HttpRequestTo(nginx.port(), "GET", Hello(), "",
                                   {{"X-Forwarded-For", "127.0.0.21"}}, "127.0.0.20")),
            "6");
  EXPECT_EQ(issuer.Stop(), 0);
  const std::string log = ReadAll(dir_ + "/issuer.log");
  EXPECT_NE(log.find("result=too_many_exchanges client=127.0.0.20\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" issue serial=" + token.serial +
                     " service=2002 result=issued "
                     "client=127.0.0.22\n"),
            std::string::npos)
      << log;
}

TEST_F(ProxyTest, FromAPeerNotTrustedTheForwardingHeaderIsIgnored) {
  IssuerProcess issuer(BuiltProgram("ravo-issuer"), {"--data", dir_ + "/data"},
                       dir_ + "/issuer.log");
  ASSERT_TRUE(issuer.running()) << issuer.listeningLine();
  // A client naming a different address each time is still one client.
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(
        StatusOf(HttpRequestTo(issuer.port(), "GET", Hello(), "",
                               {{"X-Forwarded-For", "10.1.2." + std::to_string(i)}}, "127.0.0.30")),
        "0")
        << i;
  }
  EXPECT_EQ(StatusOf(HttpRequestTo(issuer.port(), "GET", Hello(), "",
                                   {{"X-Forwarded-For", "10.9.9.9"}}, "127.0.0.30")),
            "6");
  // And behind nginx without --trusted-proxy, every user is the proxy: documented, not hidden.
  Nginx nginx(dir_ + "/nginx", issuer.port());
  ASSERT_TRUE(nginx.up()) << nginx.ErrorLog();
  EXPECT_EQ(StatusOf(HttpRequestTo(nginx.port(), "GET", Hello(), "", {}, "127.0.0.31")), "0");
  EXPECT_EQ(issuer.Stop(), 0);
  const std::string log = ReadAll(dir_ + "/issuer.log");
  EXPECT_NE(log.find("client=127.0.0.30\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("client=10."), std::string::npos) << log;
}

}  // namespace
}  // namespace ravo::testing
