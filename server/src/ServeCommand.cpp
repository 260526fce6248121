#include "server/ServeCommand.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "crypto/Random.h"
#include "issue/KeyExchange.h"
#include "platform/Linux.h"
#include "server/Args.h"
#include "server/Catalogue.h"
#include "server/IssuingService.h"
#include "server/TokenLedger.h"

// The packaged cpp-httplib is a compiled library built with TLS support, which adds a member at
// the end of httplib::Request. This file reads only members in front of it (the request target)
// and never creates or copies a Request, so the two views of the class agree where it matters.

namespace ravo::server {
namespace {

constexpr std::string_view kName = "serve";
constexpr char kReplyType[] = "application/x-www-form-urlencoded";

// SIGINT and SIGTERM are taken by a thread of their own (blocked everywhere else), which stops
// the server; the mask is given back afterwards.
class StopOnSignal {
 public:
  explicit StopOnSignal(httplib::Server& server) : server_(server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this] {
      const timespec tick{0, 100'000'000};
      while (!done_.load()) {
        if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
          server_.stop();
          return;
        }
      }
    });
  }
  ~StopOnSignal() {
    done_ = true;
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  httplib::Server& server_;
  sigset_t signals_{};
  sigset_t previous_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

Subcommand ServeSubcommand() {
  return {std::string(kName), "[--bind ADDR] [--port N] [--data DIR] [--catalogue FILE]",
          "run the issuing server for tokens",
          "  --bind ADDR        the address to listen on (default 127.0.0.1)\n"
          "  --port N           the TCP port (default 8080; 0: the system picks one)\n"
          "  --data DIR         where issued tokens are kept (default ./ravo-issuer-data)\n"
          "  --catalogue FILE   the services offered (default: three demo services)\n"
          "\n"
          "Answers GET " +
              std::string(kServletPath) +
              " and prints 'listening on ADDR:PORT' once it\n"
              "accepts connections. Stops on SIGINT or SIGTERM.\n"
              "\n"
              "Catalogue file, UTF-8, one service per line ('#' starts a comment line):\n"
              "  ID | name | help-desk text | expiry YYYYMMDD [| logo.bmp]\n"
              "ID: 1 to 10 letters or digits (the token's code entry takes 4 digits); name at\n"
              "most 39 and help-desk text at most 99 bytes in code page 949; the logo is a BMP\n"
              "file (45 x 45 suits the token), relative to the catalogue's folder.\n"
              "\n"
              "Data folder: tokens/<serial>.token per issued token (serial, service, seed,\n"
              "hwinfo, issued), written atomically and readable by the owner only.\n",
          RunServeCommand};
}

int RunServeCommand(const CommandArgs& args, CommandIo& io) {
  std::string error;
  const auto options = ParseOptions(
      args, {{"--bind", false}, {"--port", false}, {"--data", false}, {"--catalogue", false}},
      &error);
  if (!options)
    return UsageError(kName, error, io);
  const auto option = [&options](std::string_view name, std::string fallback) {
    const auto it = options->find(name);
    return it == options->end() ? fallback : it->second;
  };
  const std::string bind = option("--bind", "127.0.0.1");
  const std::string portText = option("--port", "8080");
  int port = 0;
  if (portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos ||
      (port = std::stoi(portText)) > 65535) {
    return UsageError(kName, "--port must be a number from 0 to 65535", io);
  }

  const auto files = MakeLinuxFileSystem();
  std::vector<ServiceOffer> catalogue;
  if (const auto it = options->find("--catalogue"); it != options->end()) {
    auto loaded = LoadCatalogue(it->second, *files, &error);
    if (!loaded)
      return UsageError(kName, "--catalogue " + error, io);
    catalogue = std::move(*loaded);
  } else {
    catalogue = DemoCatalogue();
  }
  TokenLedger ledger(*files, option("--data", "ravo-issuer-data"));
  if (!ledger.Open(&error)) {
    io.err << kProgramName << ' ' << kName << ": " << error << '\n';
    return 1;
  }
  const auto random = MakeOpenSslRandom();
  const auto clock = MakeSystemClock();
  IssuingService service(std::move(catalogue), ledger, *random, *clock);

  httplib::Server server;
  // One request per connection: the token reads its reply until the server closes.
  server.set_keep_alive_max_count(1);
  server.Get(kServletPath, [&service](const httplib::Request& request, httplib::Response& reply) {
    const std::string& target = request.target;
    const std::size_t question = target.find('?');
    const std::string_view query = question == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(target).substr(question + 1);
    // A form type is never compressed, whatever the token says it accepts.
    reply.set_content(service.Handle(query), kReplyType);
  });

  const StopOnSignal stopper(server);
  const int bound = port == 0                         ? server.bind_to_any_port(bind)
                    : server.bind_to_port(bind, port) ? port
                                                      : -1;
  if (bound < 0) {
    io.err << kProgramName << ' ' << kName << ": cannot listen on " << bind << ':' << portText
           << '\n';
    return 1;
  }
  io.out << "listening on " << bind << ':' << bound << std::endl;
  const bool clean = server.listen_after_bind();
  return clean ? kExitOk : 1;
}

}  // namespace ravo::server
