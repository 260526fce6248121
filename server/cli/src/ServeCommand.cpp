// SPDX-License-Identifier: Apache-2.0
#include "server/ServeCommand.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "crypto/Random.h"
#include "crypto/Secure.h"
#include "issue/KeyExchange.h"
#include "platform/CommandLine.h"
#include "platform/Linux.h"
#include "server/Activity.h"
#include "server/Catalogue.h"
#include "server/ClientAddress.h"
#include "server/CommandOptions.h"
#include "server/HttpFront.h"
#include "server/IssuerApi.h"
#include "server/IssuingService.h"
#include "server/Storage.h"

namespace ravo::server {
namespace {

using http::Cidr;
using http::HttpFront;
using http::HttpRequest;
using http::ServerLimits;
using http::TlsConfig;

constexpr std::string_view kName = "serve";
// Size of the connection pool shared by request handlers and the Purger.
constexpr int kDatabaseConnections = 4;
// Pause between purges; the first purge runs as soon as the Purger starts.
constexpr int kPurgeSeconds = 30;
// ReadApiKey refuses a first line shorter than this, after trailing blanks are trimmed.
constexpr std::size_t kMinApiKeyChars = 32;
// The key is its first line; a file far larger is not a key file.
constexpr std::size_t kMaxApiKeyFileBytes = 64 * 1024;

// SIGINT and SIGTERM blocked in this thread and every thread started while this lives (the
// front's own among them), so that only StopOnSignal's thread takes them; given back afterwards.
class StopSignalsBlocked {
 public:
  // Blocks both signals in the calling thread; POSIX threads inherit the creator's mask, so every
  // thread started after this has them blocked too.
  StopSignalsBlocked() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
  }
  // Restores the mask saved in previous_. Declared before the front and the stopper in
  // RunServeCommand, so it is destroyed after both.
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  const sigset_t& Signals() const { return signals_; }

 private:
  sigset_t signals_{};
  sigset_t previous_{};
};

// Waits for SIGINT or SIGTERM on a thread of its own and stops the server.
class StopOnSignal {
 public:
  // Copies the signal set. The thread polls in 100 ms ticks so the destructor can end it through
  // done_ even when no signal arrives.
  StopOnSignal(HttpFront& server, const StopSignalsBlocked& blocked)
      : server_(server), signals_(blocked.Signals()) {
    thread_ = std::thread([this] {
      const timespec tick{0, 100'000'000};
      while (!done_.load()) {
        // sigtimedwait returns the signal number on receipt and -1 on timeout or interruption;
        // only a received signal stops the server and ends the thread.
        if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
          server_.Stop();
          return;
        }
      }
    });
  }
  // Returns within about one tick, whether or not a signal was taken.
  ~StopOnSignal() {
    done_ = true;
    thread_.join();
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  HttpFront& server_;
  const sigset_t signals_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Removes expired exchange keys now and then, so the tables stay small.
class Purger {
 public:
  Purger(ConnectionPool& pool, Clock& clock) : pool_(pool), clock_(clock) {
    // The mutex is released around Purge, so the destructor can set stop_ without waiting for
    // database work; the predicate then ends the wait at once.
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        lock.unlock();
        // The lease is a temporary, so the connection returns to the pool at the end of this
        // statement.
        pool_.Acquire()->Purge(clock_.UnixMillis());
        lock.lock();
        wake_.wait_for(lock, std::chrono::seconds(kPurgeSeconds), [this] { return stop_; });
      }
    });
  }
  // stop_ is set under the mutex so the thread cannot miss it between its predicate check and
  // starting to wait.
  ~Purger() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Purger(const Purger&) = delete;
  Purger& operator=(const Purger&) = delete;

 private:
  ConnectionPool& pool_;
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Under systemd (JOURNAL_STREAM set) every line on standard error starts with its syslog level,
// so the journal files it right.
bool ToJournal() {
  // An empty JOURNAL_STREAM counts as unset.
  const char* stream = std::getenv("JOURNAL_STREAM");
  return stream != nullptr && *stream != '\0';
}

void Say(LogLevel level, std::string_view message, CommandIo& io) {
  // The level's numeric value in angle brackets, as the journal reads a syslog priority prefix.
  if (ToJournal())
    io.err << '<' << static_cast<int>(level) << '>';
  io.err << kProgramName << ' ' << kName << ": " << message << '\n';
}

// Runtime failures exit 1, distinct from kExitUsage for bad arguments.
int Fail(std::string_view message, CommandIo& io) {
  Say(LogLevel::kError, message, io);
  return 1;
}

// The verify API's key: the file's first line, at least kMinApiKeyChars long, in a file only its
// owner may read (refused like the master key otherwise).
std::optional<std::string> ReadApiKey(FileSystem& files, const std::string& path,
                                      std::string* error) {
  // An empty problem text means the file passed the checks.
  if (std::string problem = SecretFileProblem(files, path, "the API key file"); !problem.empty()) {
    *error = std::move(problem);
    return std::nullopt;
  }
  std::optional<Bytes> read = files.ReadFile(path, kMaxApiKeyFileBytes);
  if (!read) {
    *error = "cannot read the API key file " + path;
    return std::nullopt;
  }
  const Wiped<Bytes> bytes(std::move(*read));
  const std::string_view text = AsText(*bytes);
  // Only the text before the first newline; a file with no newline is taken whole.
  std::string line(text.substr(0, text.find('\n')));
  // Trailing carriage returns, spaces and tabs are trimmed; leading ones stay part of the key.
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  if (line.size() < kMinApiKeyChars) {
    Cleanse(line);
    *error = "the API key in " + path + " is shorter than " + std::to_string(kMinApiKeyChars) +
             " characters; make one with: head -c 32 /dev/urandom | base64";
    return std::nullopt;
  }
  return line;
}

// "ADDR:PORT" or "[IPv6]:PORT".
bool SplitListenAddress(const std::string& text, std::string* address, int* port) {
  // rfind keeps an IPv6 address's own colons in the host: "[::1]:8081" gives host "[::1]", then
  // "::1", and port 8081. ":8081" is refused, having no host.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    // "[]" has size 2 and is refused; "[x" without the closing bracket is refused too.
    if (host.size() < 3 || host.back() != ']')
      return false;
    host = host.substr(1, host.size() - 2);
  }
  const std::optional<int> number = ParseWholeNumber(text.substr(colon + 1), 65535);
  if (!number)
    return false;
  *address = host;
  *port = *number;
  return true;
}

// No option is required, and only --trusted-proxy is repeatable; every default is applied in
// RunServeCommand.
const CommandOption kOptions[] = {
    {{"bind", 0, "ADDR", "the address to listen on (default 127.0.0.1)"}},
    {{"port", 0, "N", "the TCP port (default 8080; 0: the system picks one)"}},
    {{"data", 0, "DIR",
      "the default place of the database and the master key\n"
      "(default ./ravo-issuer-data; made or narrowed to mode 0700)"}},
    {{"catalogue", 0, "FILE", "the services offered (default: three demo services)"}},
    {{"db", 0, "URL",
      "sqlite:PATH (default sqlite:DATA/issuer.db) or a PostgreSQL\n"
      "connection URI postgresql://...; several servers on one\n"
      "PostgreSQL database act as one issuer"}},
    {{"master-key", 0, "FILE",
      "32 bytes sealing the seeds and sessions (default DATA/master.key,\n"
      "created mode 0600 for a new database only; refused when others\n"
      "may read it); every server on a database needs the same file"}},
    {{"api-key-file", 0, "FILE",
      "enables POST /RAVO/verify; the file's first line is the key\n"
      "(at least 32 characters; refused when others may read the file)"}},
    {{"exchange-key-lifetime", 0, "SECONDS",
      "how long one exchange key serves ClientHellos\n"
      "(default 60; 0: a fresh key for each)"}},
    {{"tls-cert", 0, "FILE",
      "serve https on --port with this certificate (PEM, chain\n"
      "certificates after it)"}},
    {{"tls-key", 0, "FILE", "its private key (PEM; refused when others may read it)"}},
    {{"request-timeout", 0, "SECONDS",
      "one deadline for a request's TLS handshake, headers and body\n"
      "together (default 10)"}},
    {{"trusted-proxy", 0, "CIDR",
      "a reverse proxy in front (repeatable): from these peers only, the\n"
      "client is the right-most X-Forwarded-For entry that is not a\n"
      "trusted proxy, or the address of a PROXY protocol v1/v2 header"},
     false,
     true},
    {{"admin-listen", 0, "ADDR:PORT",
      "where /metrics and /healthz answer for operators\n"
      "(default 127.0.0.1:8081; none: nowhere)"}},
};

constexpr int kDefaultAdminPort = 8081;

}  // namespace

Subcommand ServeSubcommand() {
  return {std::string(kName),
          "[--bind ADDR] [--port N] [--data DIR] [--catalogue FILE] [--db URL]\n"
          "                         [--master-key FILE] [--api-key-file FILE]\n"
          "                         [--exchange-key-lifetime SECONDS]\n"
          "                         [--tls-cert FILE --tls-key FILE] [--request-timeout SECONDS]\n"
          "                         [--trusted-proxy CIDR]... [--admin-listen ADDR:PORT|none]",
          "run the issuing server for tokens",
          DescribeCommandOptions(kOptions) +
              "\n"
              "Answers GET " +
              std::string(kServletPath) +
              ", GET /healthz and, with an API key, POST /RAVO/verify\n"
              "(serial=SN&otp=DIGITS, Authorization: Bearer KEY) on --port; GET /metrics and\n"
              "/healthz on --admin-listen. /healthz answers 200 only when the database takes a\n"
              "write within a second. Prints 'listening on ADDR:PORT' once it accepts\n"
              "connections; one line per issuance and verification on standard error (with\n"
              "syslog levels under journald). Stops on SIGINT or SIGTERM.\n"
              "\n"
              "Limits: 16 connections per client address (IPv6: per /64), 256 per network\n"
              "(IPv4 /24, IPv6 /48), 2048 in all; 32 key exchanges begun per client per\n"
              "minute; 10 wrong API keys per client per minute (then 429). A connection idle\n"
              "for 5 s between requests closes; at most 100 requests per connection.\n"
              "\n"
              "Catalogue file, UTF-8, one service per line ('#' starts a comment line):\n"
              "  ID | name | help-desk text | expiry YYYYMMDD [| logo.bmp]\n"
              "ID: 1 to 10 letters or digits (the token's code entry takes 4 digits); name at\n"
              "most 39 and help-desk text at most 99 bytes in code page 949; the logo is a BMP\n"
              "file (45 x 45 suits the token), relative to the catalogue's folder.\n",
          RunServeCommand};
}

// Arguments are all checked first (usage errors exit 2) before any file is read, then the key, TLS
// and catalogue files, then the ports, and only then the data and database.
int RunServeCommand(const CommandArgs& args, CommandIo& io) {
  std::string error;
  const auto options = ParseCommandOptions(args, kOptions, &error);
  if (!options)
    return UsageError(kName, error, io);
  const std::string bind = options->GetOr("bind", "127.0.0.1");
  const std::string portText = options->GetOr("port", "8080");
  const std::optional<int> port = ParseWholeNumber(portText, 65535);
  if (!port)
    return UsageError(kName, "--port must be a number from 0 to 65535", io);
  const std::optional<int> lifetime =
      ParseWholeNumber(options->GetOr("exchange-key-lifetime", "60"), 86400);
  if (!lifetime)
    return UsageError(kName, "--exchange-key-lifetime must be 0 to 86400 seconds", io);
  const std::optional<int> requestTimeout =
      ParseWholeNumber(options->GetOr("request-timeout", "10"), 3600);
  // ParseWholeNumber admits 0, but a zero deadline is refused here.
  if (!requestTimeout || *requestTimeout == 0)
    return UsageError(kName, "--request-timeout must be 1 to 3600 seconds", io);
  // --db is only checked for syntax here; PlacesOf uses it later.
  if (const auto db = options->Get("db")) {
    if (!ParseDatabaseUrl(*db, &error))
      return UsageError(kName, "--db " + error, io);
  }
  std::vector<Cidr> trusted;
  for (const std::string& text : options->All("trusted-proxy")) {
    const std::optional<Cidr> cidr = Cidr::Parse(text);
    if (!cidr)
      return UsageError(kName,
                        "--trusted-proxy must be an address or ADDR/BITS, got '" + text + "'", io);
    trusted.push_back(*cidr);
  }
  const std::string adminText =
      options->GetOr("admin-listen", "127.0.0.1:" + std::to_string(kDefaultAdminPort));
  // Tells an explicit --admin-listen from the default, which decides below whether a failed bind
  // ends the server.
  const bool adminGiven = options->Has("admin-listen");
  std::string adminAddress;
  int adminPort = 0;
  // With "none" no split is done and adminAddress stays empty.
  if (adminText != "none" && !SplitListenAddress(adminText, &adminAddress, &adminPort))
    return UsageError(kName, "--admin-listen must be ADDR:PORT, [IPv6]:PORT or none", io);

  const auto files = MakeLinuxFileSystem();
  std::optional<std::string> apiKey;
  if (const auto path = options->Get("api-key-file")) {
    apiKey = ReadApiKey(*files, *path, &error);
    if (!apiKey)
      return Fail(error, io);
  }
  std::unique_ptr<TlsConfig> tls;
  // Giving only one of the two is refused.
  if (options->Has("tls-cert") != options->Has("tls-key"))
    return UsageError(kName, "--tls-cert and --tls-key go together", io);
  if (options->Has("tls-cert")) {
    tls = TlsConfig::Load(*options->Get("tls-cert"), *options->Get("tls-key"), &error);
    if (!tls)
      return Fail(error, io);
  }
  std::vector<ServiceOffer> catalogue;
  if (const auto path = options->Get("catalogue")) {
    auto loaded = LoadCatalogue(*path, *files, &error);
    if (!loaded)
      return UsageError(kName, "--catalogue " + error, io);
    catalogue = std::move(*loaded);
  } else {
    catalogue = DemoCatalogue();
  }

  // The ports first: a second server on a taken port must not touch the data at all. Before
  // the front starts its threads, the stop signals are blocked, so each thread inherits that.
  const StopSignalsBlocked blocked;
  const auto clock = MakeSystemClock();
  ServerLimits limits;
  limits.requestTimeout = std::chrono::seconds(*requestTimeout);
  HttpFront front(limits, trusted, *clock);
  // The lambdas read api at each request through the reference; it points at handlers only after
  // they are built below, before front.Run.
  IssuerApi* api = nullptr;
  const int bound = front.Listen(
      bind, *port, [&api](const HttpRequest& request) { return api->HandlePublic(request); },
      tls.get(), &error);
  // bound is the port actually taken, which differs from --port 0.
  if (bound < 0)
    return Fail("cannot listen on " + bind + ':' + portText + ": " + error, io);
  int adminBound = -1;
  if (adminText != "none") {
    adminBound = front.Listen(
        adminAddress, adminPort,
        [&api](const HttpRequest& request) { return api->HandleAdmin(request); }, nullptr, &error);
    // Two issuers on one machine (one database) would both want the default; only a port the
    // operator named must be had.
    if (adminBound < 0 && adminGiven)
      return Fail("cannot listen on " + adminText + ": " + error, io);
    // Only the default admin port was missed; the server goes on without one and warns.
    if (adminBound < 0) {
      Say(LogLevel::kWarning,
          "warning: no operators' port (" + adminText + ": " + error +
              "); give --admin-listen ADDR:PORT or none",
          io);
    }
  }
  // Started after both listens succeeded. A signal arriving earlier stays pending, being blocked,
  // and this thread's sigtimedwait takes it.
  const StopOnSignal stopper(front, blocked);

  const StoragePlaces places =
      PlacesOf(options->Get("data"), options->Get("db"), options->Get("master-key"));
  // The data folder is made or narrowed only when some place is taken from it.
  if (places.usesDataDirectory) {
    if (std::string reason = PreparePrivateFolder(places.dataDirectory); !reason.empty())
      return Fail("cannot prepare the data folder " + places.dataDirectory + ": " + reason, io);
  }
  const auto vaultRandom = MakeOpenSslRandom();
  const std::unique_ptr<ConnectionPool> pool =
      OpenStorage(places, true, kDatabaseConnections, *files, &error);
  if (!pool)
    return Fail(error, io);
  const std::unique_ptr<Vault> vault = OpenVault(places, *pool, true, *files, *vaultRandom, &error);
  if (!vault)
    return Fail(error, io);

  // Each user gets its own random source: the vault, the exchange keys and the issuing service.
  const auto keyRandom = MakeOpenSslRandom();
  const auto serviceRandom = MakeOpenSslRandom();
  Metrics metrics;
  ActivityLog log(io.err, *clock, metrics, ToJournal());
  ExchangeKeySource keys(*clock, *keyRandom, *lifetime);
  IssuingService service(std::move(catalogue), *pool, *vault, keys, *serviceRandom, *clock, log);
  IssuerApi handlers(IssuerApiParts{service, *pool, *vault, *clock, log, metrics, apiKey});
  if (apiKey)
    Cleanse(*apiKey);
  api = &handlers;
  // Counts each refused connection; both string arguments are ignored.
  front.OnRefused(
      [&metrics](std::string_view, std::string_view) { metrics.CountConnectionRefused(); });
  const Purger purger(*pool, *clock);
  // Prints bound, so with --port 0 the port the system chose.
  io.out << "listening on " << bind << ':' << bound << '\n';
  if (adminBound >= 0)
    io.out << "operators' port on " << adminAddress << ':' << adminBound << '\n';
  io.out.flush();
  // Run blocks until Stop. The objects above are then destroyed in reverse order: the Purger
  // stops, the stopper joins, the front goes, and the signal mask is restored last.
  return front.Run() ? kExitOk : 1;
}

}  // namespace ravo::server
