// SPDX-License-Identifier: Apache-2.0
#include "PostgresServer.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "IssuerProcess.h"

namespace ravo::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPort[] = "5432";  // only names the socket file in our own folder

bool IsRoot() {
  return ::geteuid() == 0;
}

std::string Runuser() {
  // Returns the first of the two usual locations that is executable, else the bare name.
  for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser"}) {
    if (::access(path, X_OK) == 0)
      return path;
  }
  return "runuser";
}

// The command as the postgres user when we are root.
std::vector<std::string> AsServerUser(std::vector<std::string> argv) {
  // PostgreSQL's initdb and pg_ctl refuse to run as root, so as root each command is run as the
  // postgres user.
  if (!IsRoot())
    return argv;
  std::vector<std::string> wrapped = {Runuser(), "-u", "postgres", "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

}  // namespace

std::string PostgresBinDir() {
  const ProgramResult config = RunProgram({"/usr/bin/pg_config", "--bindir"});
  std::string dir = config.out.substr(0, config.out.find('\n'));
  if (config.exitCode == 0 && fs::exists(dir + "/initdb"))
    return dir;
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(entry.path() / "bin" / "initdb"))
      found.push_back((entry.path() / "bin").string());
  }
  // Version folders are numbers: the longest, then the greatest, is the newest.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    // For example, "9" and "16" differ in length, so "16" sorts last and is chosen; "15" and "16"
    // compare as text.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return found.empty() ? std::string() : found.back();
}

PostgresServer::~PostgresServer() {
  Stop();
}

// Each failing step fills *error and returns false. A temporary folder already made stays in dir_
// until Stop or the destructor removes it.
bool PostgresServer::Start(std::string* error) {
  binDir_ = PostgresBinDir();
  if (binDir_.empty()) {
    *error =
        "PostgreSQL is not installed (no initdb under /usr/lib/postgresql); run "
        "scripts/setup.sh";
    return false;
  }
  char pattern[] = "/tmp/ravo-pg-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    *error = "mkdtemp failed";
    return false;
  }
  dir_ = pattern;
  // The server runs as postgres and must write its data inside this folder, so the folder is
  // handed to that user.
  if (IsRoot()) {
    const passwd* pg = ::getpwnam("postgres");
    if (pg == nullptr || ::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
      *error = "running as root, but there is no postgres user to run the server as";
      return false;
    }
  }
  // Trust authentication and no syncing keep start-up quick; the C locale makes sorting
  // independent of the machine.
  const ProgramResult init =
      RunProgram(AsServerUser({Tool("initdb"), "-D", dir_ + "/data", "-U", "postgres", "-A",
                               "trust", "--no-sync", "-E", "UTF8", "--locale=C"}));
  if (init.exitCode != 0) {
    *error = "initdb failed: " + init.out + init.err;
    return false;
  }
  // listen_addresses='' disables TCP, so the server listens only on the Unix socket in dir_. The
  // shared port number therefore never clashes between tests. -w -t 30 waits up to 30 s for the
  // server to accept connections.
  const ProgramResult start = RunProgram(AsServerUser(
      {Tool("pg_ctl"), "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "30", "-o",
       "-c listen_addresses='' -k " + dir_ + " -p " + kPort +
           " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200",
       "start"}));
  if (start.exitCode != 0) {
    *error = "pg_ctl start failed: " + start.out + start.err;
    return false;
  }
  // Set only after start succeeds, so Stop runs pg_ctl stop only for a server that started.
  running_ = true;
  return true;
}

void PostgresServer::Stop() {
  if (running_) {
    // Immediate mode stops without a clean shutdown, which is enough since the folder is deleted
    // next.
    RunProgram(
        AsServerUser({Tool("pg_ctl"), "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}));
    running_ = false;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // Removal errors are ignored, and clearing dir_ makes later calls do nothing.
    fs::remove_all(dir_, ec);
    dir_.clear();
  }
}

std::string PostgresServer::Uri(const std::string& database) const {
  // A host that is a directory makes libpq connect through the Unix socket there.
  return "postgresql:///" + database + "?host=" + dir_ + "&port=" + kPort + "&user=postgres";
}

bool PostgresServer::CreateDatabase(const std::string& name, std::string* error) {
  const ProgramResult r =
      RunProgram({Tool("psql"), "-X", "-q", "-h", dir_, "-p", kPort, "-U", "postgres", "-d",
                  "postgres", "-c", "CREATE DATABASE " + name});
  if (r.exitCode != 0)
    *error = r.err;
  return r.exitCode == 0;
}

// Only standard output is returned, so a failed dump yields an empty or partial text.
std::string PostgresServer::Dump(const std::string& database) {
  return RunProgram({Tool("pg_dump"), "-h", dir_, "-p", kPort, "-U", "postgres", database}).out;
}

std::string PostgresServer::Query(const std::string& database, const std::string& sql) {
  // -X skips psqlrc, and -A -t give unaligned rows without headers. A single value therefore comes
  // back as itself plus a newline.
  return RunProgram({Tool("psql"), "-X", "-q", "-A", "-t", "-h", dir_, "-p", kPort, "-U",
                     "postgres", "-d", database, "-c", sql})
      .out;
}

}  // namespace ravo::testing
