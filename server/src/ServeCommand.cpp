// SPDX-License-Identifier: Apache-2.0
#include "server/ServeCommand.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <thread>

#include "crypto/Random.h"
#include "crypto/Tls.h"
#include "issue/KeyExchange.h"
#include "platform/CommandLine.h"
#include "platform/Linux.h"
#include "server/Args.h"
#include "server/Catalogue.h"
#include "server/HttpServer.h"
#include "server/IssuerApi.h"
#include "server/IssuingService.h"
#include "server/Storage.h"

namespace ravo::server {
namespace {

constexpr std::string_view kName = "serve";
// OpenStorage cuts this to one for SQLite databases.
constexpr int kDatabaseConnections = 4;
// Purger waits this long on its condition variable between passes, unless it is stopped.
constexpr int kPurgeSeconds = 30;

// SIGINT and SIGTERM are taken by a thread of their own (blocked everywhere else), which stops
// the server; the mask is given back afterwards.
class StopOnSignal {
 public:
  explicit StopOnSignal(HttpServer& server) : server_(server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // sigtimedwait can only collect signals that are blocked. Threads created after this line
    // inherit the block, the waiter below among them. The old mask is kept in previous_ for the
    // destructor.
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this] {
      // The 100 ms timeout lets the loop recheck done_, so the destructor's join returns within
      // about one tick even if no signal ever comes.
      const timespec tick{0, 100'000'000};
      while (!done_.load()) {
        // A positive result is a delivered signal number; a timeout gives -1 and the loop goes
        // round again. The thread ends after one Stop call.
        if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
          server_.Stop();
          return;
        }
      }
    });
  }
  ~StopOnSignal() {
    done_ = true;
    thread_.join();
    // The mask is restored only after the join, so the signals stay blocked for as long as the
    // waiter can run.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  HttpServer& server_;
  sigset_t signals_{};
  sigset_t previous_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Removes expired sessions and keys now and then, so the tables stay small.
class Purger {
 public:
  Purger(ConnectionPool& pool, Clock& clock) : pool_(pool), clock_(clock) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // Purges once at start-up, then after each wait. The mutex is released around Purge, so the
      // destructor can set stop_ without waiting for the database work to finish.
      while (!stop_) {
        lock.unlock();
        // Acquire blocks until a pool connection is idle. The temporary lease hands it back at the
        // end of this statement.
        pool_.Acquire()->Purge(clock_.UnixMillis());
        lock.lock();
        // The predicate is checked before sleeping, so a stop_ set during Purge ends the loop
        // without a 30-second wait.
        wake_.wait_for(lock, std::chrono::seconds(kPurgeSeconds), [this] { return stop_; });
      }
    });
  }
  ~Purger() {
    {
      const std::lock_guard lock(mutex_);
      // stop_ is written under the mutex, so the waiting thread cannot check it and then sleep
      // past the change.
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

// Used for runtime failures, where UsageError is used for bad arguments. The message carries the
// program and subcommand names, and the result is exit status 1.
int Fail(std::string_view message, CommandIo& io) {
  io.err << kProgramName << ' ' << kName << ": " << message << '\n';
  return 1;
}

std::optional<std::string> ReadApiKey(const std::string& path, std::string* error) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) {
    *error = "--api-key-file cannot read " + path;
    return std::nullopt;
  }
  // Only the end of the line is trimmed, so "abc \r" from a CRLF file becomes "abc" while leading
  // blanks stay part of the key.
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  if (line.empty()) {
    *error = "--api-key-file " + path + " has an empty first line";
    return std::nullopt;
  }
  return line;
}

}  // namespace

Subcommand ServeSubcommand() {
  return {std::string(kName),
          "[--bind ADDR] [--port N] [--data DIR] [--catalogue FILE] [--db URL]\n"
          "                         [--master-key FILE] [--api-key-file FILE]\n"
          "                         [--exchange-key-lifetime SECONDS]\n"
          "                         [--tls-cert FILE --tls-key FILE]",
          "run the issuing server for tokens",
          "  --bind ADDR        the address to listen on (default 127.0.0.1)\n"
          "  --port N           the TCP port (default 8080; 0: the system picks one)\n"
          "  --data DIR         the default place of the database and the master key\n"
          "                     (default ./ravo-issuer-data)\n"
          "  --catalogue FILE   the services offered (default: three demo services)\n"
          "  --db URL           sqlite:PATH (default sqlite:DATA/issuer.db) or a PostgreSQL\n"
          "                     connection URI postgresql://...; several servers on one\n"
          "                     PostgreSQL database act as one issuer\n"
          "  --master-key FILE  32 bytes sealing the seeds (default DATA/master.key, created\n"
          "                     mode 0600 when absent); every server on a database needs it\n"
          "  --api-key-file FILE  enables POST /RAVO/verify; the file's first line is the key\n"
          "  --exchange-key-lifetime SECONDS  how long one exchange key serves ClientHellos\n"
          "                     (default 60; 0: a fresh key for each)\n"
          "  --tls-cert FILE    serve https on --port with this certificate (PEM, chain\n"
          "                     certificates after it)\n"
          "  --tls-key FILE     its private key (PEM; refused when others may read it)\n"
          "\n"
          "Answers GET " +
              std::string(kServletPath) +
              ", GET /healthz, GET /metrics and, with an API key,\n"
              "POST /RAVO/verify (serial=SN&otp=DIGITS, Authorization: Bearer KEY). Prints\n"
              "'listening on ADDR:PORT' once it accepts connections; one line per issuance and\n"
              "verification on standard error. Stops on SIGINT or SIGTERM.\n"
              "\n"
              "Catalogue file, UTF-8, one service per line ('#' starts a comment line):\n"
              "  ID | name | help-desk text | expiry YYYYMMDD [| logo.bmp]\n"
              "ID: 1 to 10 letters or digits (the token's code entry takes 4 digits); name at\n"
              "most 39 and help-desk text at most 99 bytes in code page 949; the logo is a BMP\n"
              "file (45 x 45 suits the token), relative to the catalogue's folder.\n",
          RunServeCommand};
}

int RunServeCommand(const CommandArgs& args, CommandIo& io) {
  std::string error;
  const auto options = ParseOptions(args,
                                    {{"--bind", false},
                                     {"--port", false},
                                     {"--data", false},
                                     {"--catalogue", false},
                                     {"--db", false},
                                     {"--master-key", false},
                                     {"--api-key-file", false},
                                     {"--exchange-key-lifetime", false},
                                     {"--tls-cert", false},
                                     {"--tls-key", false}},
                                    &error);
  if (!options)
    return UsageError(kName, error, io);
  // Returns the option's value, or the fallback when the option was not given.
  const auto option = [&options](std::string_view name, std::string fallback) {
    const auto it = options->find(name);
    return it == options->end() ? fallback : it->second;
  };
  const std::string bind = option("--bind", "127.0.0.1");
  const std::string portText = option("--port", "8080");
  // The number may run from 0 to 65535. Port 0 is allowed; Listen then reports the port actually
  // taken.
  const std::optional<int> port = ParseWholeNumber(portText, 65535);
  if (!port)
    return UsageError(kName, "--port must be a number from 0 to 65535", io);
  const std::optional<int> lifetime =
      ParseWholeNumber(option("--exchange-key-lifetime", "60"), 86400);
  if (!lifetime)
    return UsageError(kName, "--exchange-key-lifetime must be 0 to 86400 seconds", io);
  if (const auto it = options->find("--db"); it != options->end()) {
    // Only the form of --db is checked here, so a bad URL is a usage error before the port is
    // bound. OpenStorage parses it again later.
    if (!ParseDatabaseUrl(it->second, &error))
      return UsageError(kName, "--db " + error, io);
  }
  std::optional<std::string> apiKey;
  if (const auto it = options->find("--api-key-file"); it != options->end()) {
    // A missing file or an empty first line stops start-up with a usage error, before the port is
    // taken.
    apiKey = ReadApiKey(it->second, &error);
    if (!apiKey)
      return UsageError(kName, error, io);
  }

  const auto files = MakeLinuxFileSystem();
  std::unique_ptr<TlsServerContext> tls;
  // Comparing the two contains() results is true when exactly one of the pair was given.
  if (options->contains("--tls-cert") != options->contains("--tls-key"))
    return UsageError(kName, "--tls-cert and --tls-key go together", io);
  if (options->contains("--tls-cert")) {
    tls =
        TlsServerContext::Load(*files, options->at("--tls-cert"), options->at("--tls-key"), error);
    if (!tls)
      return UsageError(kName, error, io);
  }
  std::vector<ServiceOffer> catalogue;
  if (const auto it = options->find("--catalogue"); it != options->end()) {
    auto loaded = LoadCatalogue(it->second, *files, &error);
    if (!loaded)
      return UsageError(kName, "--catalogue " + error, io);
    catalogue = std::move(*loaded);
  } else {
    catalogue = DemoCatalogue();
  }

  // The port first: a second server on a taken port must not touch the data at all.
  IssuerApi* api = nullptr;
  // The handler reads api only when it is called. api is set to handlers just before Run, after
  // storage and the services exist.
  HttpServer server([&api](const HttpRequest& request) { return api->Handle(request); },
                    ServerLimits{});
  if (tls) {
    // tls is declared before server, so the context outlives the server whose handshakes use it.
    server.ServeOverTls(
        [&tls](int fd, int timeoutMillis) { return AcceptTls(*tls, fd, timeoutMillis); });
  }
  // Returns the bound port, or a negative value on failure. With --port 0 the two differ, so the
  // error shows portText and the listening line shows bound.
  const int bound = server.Listen(bind, *port, &error);
  if (bound < 0)
    return Fail("cannot listen on " + bind + ':' + portText + ": " + error, io);
  // Before any other thread starts: each inherits the blocked signals, so only the stopper's
  // thread takes SIGINT and SIGTERM.
  const StopOnSignal stopper(server);

  // Fills in the database URL and master key path from --data wherever --db or --master-key was
  // not given.
  const StoragePlaces places = PlacesOf(*options);
  const auto vaultRandom = MakeOpenSslRandom();
  // The true argument allows the data folder and database to be created. Failures here are runtime
  // errors, reported with Fail.
  const std::unique_ptr<ConnectionPool> pool =
      OpenStorage(places, true, kDatabaseConnections, *files, &error);
  if (!pool)
    return Fail(error, io);
  // The vault is opened against the pool, so a master key that does not belong to this database is
  // refused.
  const std::unique_ptr<Vault> vault = OpenVault(places, *pool, true, *files, *vaultRandom, &error);
  if (!vault)
    return Fail(error, io);

  const auto clock = MakeSystemClock();
  // Separate random sources are kept for the vault, the exchange keys and the issuing service.
  const auto keyRandom = MakeOpenSslRandom();
  const auto serviceRandom = MakeOpenSslRandom();
  Metrics metrics;
  ActivityLog log(io.err, *clock, metrics);
  ExchangeKeySource keys(*clock, *keyRandom, *lifetime);
  IssuingService service(std::move(catalogue), *pool, *vault, keys, *serviceRandom, *clock, log);
  IssuerApi handlers{service, *pool, *vault, *clock, log, metrics, apiKey};
  api = &handlers;
  server.OnRefused([&metrics] { metrics.CountConnectionRefused(); });
  // Declared last, so it is destroyed first. Its thread is joined before handlers, vault and pool
  // go away. The stopper is joined before server is destroyed.
  const Purger purger(*pool, *clock);
  // std::endl flushes, so anything watching standard output sees the port before Run starts.
  io.out << "listening on " << bind << ':' << bound << std::endl;
  // StopOnSignal calls Stop on this server when SIGINT or SIGTERM arrives.
  return server.Run() ? kExitOk : 1;
}

}  // namespace ravo::server
