// SPDX-License-Identifier: Apache-2.0
// Load on a running `ravo-issuer serve`, to compare one build of the server with another in the
// same way. bench/issuer-load.sh starts the servers and runs every scenario; by hand:
//   ravo_issuer_load hellos  --port N   ClientHellos from many addresses, throughput and refusals
//   ravo_issuer_load issue   --port N   whole issuances from 64 clients at once, latency
//   ravo_issuer_load trickle --port N   (an https port) handshakes sent one byte at a time while
//                                       another address times GET /healthz
// Every request goes to 127.0.0.1 from a 127.x address; every loop is bounded in count and time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "IssuerClient.h"
#include "crypto/Random.h"
#include "issue/KeyExchange.h"

namespace ravo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FormValue;

constexpr char kService[] = "1001";  // in the demo catalogue the server offers by default

double MillisBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::atomic<bool> gInterrupted{false};

void OnSignal(int) {
  gInterrupted = true;
}

// Options as --name value pairs; anything unknown is an error, so a typo cannot silently run the
// defaults.
class Options {
 public:
  Options(int argc, char** argv, std::map<std::string, std::string> defaults)
      : values_(std::move(defaults)) {
    for (int i = 2; i < argc; i += 2) {
      const std::string name = argv[i];
      if (!values_.contains(name) || i + 1 >= argc) {
        error_ = "unknown or incomplete option " + name;
        return;
      }
      values_[name] = argv[i + 1];
    }
  }
  const std::string& error() const { return error_; }
  std::string Text(const std::string& name) const { return values_.at(name); }
  // Clamped, so that no option can make a loop unbounded.
  long Number(const std::string& name, long low, long high) const {
    const long value = std::strtol(values_.at(name).c_str(), nullptr, 10);
    return std::clamp(value, low, high);
  }

 private:
  std::map<std::string, std::string> values_;
  std::string error_;
};

bool IsLoopback(const std::string& address) {
  in_addr parsed{};
  return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

// A socket bound to `from` and connected to 127.0.0.1:port within `timeoutMillis`; -1 on failure,
// with errno telling why. Non-blocking: a server with a full backlog must not hold the caller past
// its deadline.
int ConnectFrom(const std::string& from, std::uint16_t port, int timeoutMillis) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (errno != EINPROGRESS)
      error = errno;
    else if (::poll(&p, 1, timeoutMillis) != 1)
      error = ETIMEDOUT;
    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
      error = errno;
    if (error != 0) {
      ::close(fd);
      errno = error;
      return -1;
    }
  }
  return fd;
}

// The length a reply announces, when its head is complete; lets a reader stop without waiting for
// a close that a keep-alive server would not send.
std::optional<std::size_t> WholeReplySize(const std::string& raw) {
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string::npos)
    return std::nullopt;
  std::string head = raw.substr(0, headEnd);
  for (char& c : head)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = head.find("\r\ncontent-length:");
  if (at == std::string::npos)
    return std::nullopt;
  return headEnd + 4 + std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

struct Reply {
  int status = 0;  // 0: no complete reply (refused, reset, timed out)
  std::string body;
};

Reply ParseReply(const std::string& raw) {
  Reply reply;
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (!raw.starts_with("HTTP/1.") || raw.size() < 12 || headEnd == std::string::npos)
    return reply;
  reply.status = std::atoi(raw.c_str() + 9);
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

// The token's own request: HTTP/1.0 GET, no other header than Host.
Reply TokenGet(std::uint16_t port, const std::string& target, const std::string& from,
               int timeoutMillis) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  const int fd = ConnectFrom(from, port, timeoutMillis);
  if (fd < 0)
    return {};
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  std::size_t sent = 0;
  std::string raw;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      break;
    pollfd p{fd, static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0)
      break;
    if (sent < request.size()) {
      const ssize_t n =
          ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0 && errno != EAGAIN)
        break;
      sent += n > 0 ? static_cast<std::size_t>(n) : 0;
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EAGAIN)
      continue;
    if (n <= 0)
      break;
    raw.append(buffer, static_cast<std::size_t>(n));
    if (const auto whole = WholeReplySize(raw); whole && raw.size() >= *whole)
      break;
  }
  ::close(fd);
  const auto whole = WholeReplySize(raw);
  if (whole && raw.size() < *whole)
    return {};  // cut short
  return ParseReply(raw);
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty())
    return 0;
  const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

std::string Fixed(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "code:count,..." of the refusals, so a changed refusal shows up, not only their number.
std::string CountsText(const std::map<std::string, int>& counts) {
  std::string text;
  for (const auto& [code, count] : counts)
    text += (text.empty() ? "" : ",") + code + ":" + std::to_string(count);
  return text.empty() ? "none" : text;
}

const std::string& HelloTarget() {
  static const std::string target = std::string(kServletPath) + "?" + BuildClientHello(kService);
  return target;
}

// --- hellos -----------------------------------------------------------------------------------

// Address i of a spread over 127.0.2.1 onwards, 250 to a /24, none shared with the other
// scenarios.
std::string SpreadAddress(long i) {
  return "127.0." + std::to_string(2 + i / 250) + "." + std::to_string(1 + i % 250);
}

int RunHellos(const Options& options) {
  const long total = options.Number("--total", 1, 200'000);
  const long addresses = options.Number("--addresses", 1, 250 * 200);
  const long threads = options.Number("--threads", 1, 256);
  const long window = options.Number("--window", 1, total);
  const auto port = static_cast<std::uint16_t>(options.Number("--port", 1, 65535));

  std::atomic<long> next{0};
  std::mutex mutex;
  std::vector<double> answeredAt;  // ms since the start, of every reply with a StatusCode
  std::map<std::string, int> refused;
  long unanswered = 0;
  const auto start = Clock::now();
  std::vector<std::thread> senders;
  for (long t = 0; t < threads; ++t) {
    senders.emplace_back([&] {
      for (long i = next++; i < total && !gInterrupted; i = next++) {
        // Consecutive requests from different addresses: each address's ten are spread over the
        // run rather than sent as a burst.
        const Reply reply = TokenGet(port, HelloTarget(), SpreadAddress(i % addresses), 10'000);
        const double at = MillisBetween(start, Clock::now());
        const std::optional<std::string> code = FormValue(reply.body, "StatusCode");
        const std::lock_guard lock(mutex);
        if (reply.status != 200 || !code) {
          ++unanswered;
          continue;
        }
        answeredAt.push_back(at);
        if (*code != "0")
          ++refused[*code];
      }
    });
  }
  for (auto& s : senders)
    s.join();
  const double wallMs = MillisBetween(start, Clock::now());
  std::sort(answeredAt.begin(), answeredAt.end());
  const auto answered = static_cast<long>(answeredAt.size());
  int refusedCount = 0;
  for (const auto& [code, count] : refused)
    refusedCount += count;
  std::cout << "hellos sent=" << answered + unanswered << " addresses=" << addresses
            << " threads=" << threads << " answered=" << answered << " unanswered=" << unanswered
            << " wall_ms=" << Fixed(wallMs)
            << " all_per_s=" << Fixed(static_cast<double>(answered) * 1000.0 / wallMs) << "\n";
  if (answered < window) {
    std::cout << "hellos fewer than " << window << " answered; no window figures\n";
    return 1;
  }
  // First window: from the start to its last reply. Last window: between the reply before it
  // and its last reply, so both cover the same number of replies.
  const double first = static_cast<double>(window) * 1000.0 / answeredAt[window - 1];
  const double lastSpan =
      answeredAt.back() - (answered > window ? answeredAt[answered - window - 1] : 0.0);
  const double last = static_cast<double>(window) * 1000.0 / lastSpan;
  std::cout << "hellos first" << window << "_per_s=" << Fixed(first) << " last" << window
            << "_per_s=" << Fixed(last) << " refused=" << refusedCount
            << " refused_codes=" << CountsText(refused) << " unanswered=" << unanswered << "\n";
  return 0;
}

// --- issue ------------------------------------------------------------------------------------

// One issuance as the token makes it; empty on success, else why not.
std::string IssueOnce(std::uint16_t port, const std::string& from, RandomSource& random) {
  std::uint8_t hw[16];
  random.Fill(hw, sizeof hw);
  hw[0] |= 1;  // the token's hardware bytes end at their first zero
  const Reply hello = TokenGet(port, HelloTarget(), from, 10'000);
  if (hello.status != 200)
    return "hello_http_" + std::to_string(hello.status);
  if (const auto code = FormValue(hello.body, "StatusCode"); code != "0")
    return "hello_status_" + code.value_or("none");
  std::string message;
  std::string seedText;
  if (BuildClientNonce(hello.body + "&", kService, ByteView(hw, sizeof hw), random, message,
                       seedText) != 0)
    return "nonce_not_built";
  const Reply nonce = TokenGet(port, std::string(kServletPath) + "?" + message, from, 10'000);
  if (nonce.status != 200)
    return "nonce_http_" + std::to_string(nonce.status);
  if (const auto code = FormValue(nonce.body, "StatusCode"); code != "0")
    return "nonce_status_" + code.value_or("none");
  if (FormValue(nonce.body, "OtpSN").value_or("").empty())
    return "no_serial";
  return "";
}

int RunIssue(const Options& options) {
  const long clients = options.Number("--clients", 1, 250);
  const long total = options.Number("--total", 1, 100'000);
  const long seconds = options.Number("--seconds", 1, 300);
  const auto port = static_cast<std::uint16_t>(options.Number("--port", 1, 65535));

  std::atomic<long> next{0};
  std::mutex mutex;
  std::vector<double> latencies;
  std::map<std::string, int> failures;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (long c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const auto random = MakeOpenSslRandom();
      const std::string from = "127.0.1." + std::to_string(1 + c);
      while (!gInterrupted && Clock::now() < deadline && next++ < total) {
        const auto begin = Clock::now();
        const std::string failed = IssueOnce(port, from, *random);
        const double ms = MillisBetween(begin, Clock::now());
        const std::lock_guard lock(mutex);
        if (failed.empty())
          latencies.push_back(ms);
        else
          ++failures[failed];
      }
    });
  }
  for (auto& t : threads)
    t.join();
  const double wallMs = MillisBetween(start, Clock::now());
  std::sort(latencies.begin(), latencies.end());
  int failed = 0;
  for (const auto& [why, count] : failures)
    failed += count;
  std::cout << "issue n=" << latencies.size()
            << " per_s=" << Fixed(static_cast<double>(latencies.size()) * 1000.0 / wallMs)
            << " p50_ms=" << Fixed(Percentile(latencies, 0.50))
            << " p99_ms=" << Fixed(Percentile(latencies, 0.99))
            << " max_ms=" << Fixed(latencies.empty() ? 0.0 : latencies.back())
            << " failed=" << failed << " failures=" << CountsText(failures)
            << " clients=" << clients << " wall_ms=" << Fixed(wallMs) << "\n";
  return latencies.empty() ? 1 : 0;
}

// --- trickle ----------------------------------------------------------------------------------

// The first flight of a real TLS client, taken from OpenSSL's own client state machine, so that
// the server sees a well-formed ClientHello that simply never ends.
std::string ClientHelloBytes() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, in, out);
  SSL_set_tlsext_host_name(ssl, "localhost");
  SSL_connect(ssl);  // stops wanting the server's reply, with the hello written to `out`
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string hello(data, static_cast<std::size_t>(std::max(size, 0L)));
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  return hello;
}

struct TrickleStats {
  int opened = 0;
  int cut = 0;  // closed or reset by the server
  int connectFailures = 0;
  std::vector<double> livedMs;  // of the connections the server cut
};

// Holds `perAddress` connections from each address, each sending one more byte of `hello` every
// `intervalMs`; a connection the server cuts is opened again, as an attacker would. Ends at
// `until`, when told to, or when the server stops taking connections.
class Trickler {
 public:
  Trickler(std::uint16_t port, std::vector<std::string> from, int perAddress, int intervalMs,
           Clock::time_point until)
      : port_(port),
        from_(std::move(from)),
        perAddress_(perAddress),
        interval_(intervalMs),
        until_(until),
        hello_(ClientHelloBytes()) {}

  std::size_t helloSize() const { return hello_.size(); }

  void Run() {
    struct Slot {
      std::string from;
      int fd = -1;
      std::size_t sent = 0;
      Clock::time_point opened{};
      Clock::time_point nextByte{};
      Clock::time_point retry{};
    };
    std::vector<Slot> slots;
    for (const std::string& from : from_)
      for (int i = 0; i < perAddress_; ++i)
        slots.emplace_back().from = from;
    // Refused again and again: nothing listens any more (the server was stopped).
    int refusedInARow = 0;
    while (!stop_ && !gInterrupted && Clock::now() < until_ &&
           refusedInARow < 3 * static_cast<int>(slots.size())) {
      const auto now = Clock::now();
      for (Slot& s : slots) {
        if (s.fd < 0 && now >= s.retry) {
          s.fd = ConnectFrom(s.from, port_, 1000);
          const bool refused = s.fd < 0 && errno == ECONNREFUSED;
          const std::lock_guard lock(mutex_);
          if (s.fd < 0) {
            ++stats_.connectFailures;
            refusedInARow = refused ? refusedInARow + 1 : 0;
            s.retry = now + std::chrono::milliseconds(200);  // bounds the rate of attempts
            continue;
          }
          refusedInARow = 0;
          ++stats_.opened;
          s.sent = 0;
          s.opened = now;
          s.nextByte = now;
        }
        if (s.fd >= 0 && now >= s.nextByte && s.sent < hello_.size()) {
          if (::send(s.fd, hello_.data() + s.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
            ++s.sent;
          s.nextByte = now + interval_;
        }
      }
      // Wait for a cut or the next tick, whichever first.
      std::vector<pollfd> polls;
      for (const Slot& s : slots)
        polls.push_back({s.fd, POLLIN | POLLRDHUP, 0});
      ::poll(polls.data(), polls.size(), 100);
      for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.fd < 0 || polls[i].revents == 0)
          continue;
        char buffer[512];
        const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EAGAIN))
          continue;
        ::close(s.fd);
        s.fd = -1;
        s.retry = Clock::now() + std::chrono::milliseconds(50);
        const std::lock_guard lock(mutex_);
        ++stats_.cut;
        stats_.livedMs.push_back(MillisBetween(s.opened, Clock::now()));
      }
    }
    for (Slot& s : slots)
      if (s.fd >= 0)
        ::close(s.fd);
  }

  void Stop() { stop_ = true; }
  TrickleStats Stats() {
    const std::lock_guard lock(mutex_);
    return stats_;
  }

 private:
  std::uint16_t port_;
  std::vector<std::string> from_;
  int perAddress_;
  std::chrono::milliseconds interval_;
  Clock::time_point until_;
  std::string hello_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  TrickleStats stats_;
};

struct HttpsResult {
  bool ok = false;
  bool timedOut = false;  // no reply by the deadline (rather than an error)
  double ms = 0;
};

// GET /healthz over TLS (certificate not checked: a self-signed one on loopback), from `from`,
// given up at `deadline`. Timed from the connect to the reply's last byte.
HttpsResult HttpsHealthz(std::uint16_t port, const std::string& from, Clock::time_point deadline) {
  HttpsResult result;
  const auto start = Clock::now();
  const auto leftMs = [&deadline] {
    return static_cast<int>(std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  const int fd = ConnectFrom(from, port, leftMs());
  if (fd < 0) {
    result.timedOut = errno == ETIMEDOUT;
    result.ms = MillisBetween(start, Clock::now());
    return result;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set_tlsext_host_name(ssl, "localhost");
  const std::string request =
      "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::string raw;
  enum { kHandshake, kWrite, kRead } stage = kHandshake;
  for (;;) {
    int rc = 0;
    if (stage == kHandshake) {
      rc = SSL_connect(ssl);
      if (rc == 1) {
        stage = kWrite;
        continue;
      }
    } else if (stage == kWrite) {
      rc = SSL_write(ssl, request.data(), static_cast<int>(request.size()));
      if (rc > 0) {
        stage = kRead;
        continue;
      }
    } else {
      char buffer[4096];
      rc = SSL_read(ssl, buffer, sizeof buffer);
      if (rc > 0) {
        raw.append(buffer, static_cast<std::size_t>(rc));
        if (const auto whole = WholeReplySize(raw); whole && raw.size() >= *whole)
          break;
        continue;
      }
    }
    const int error = SSL_get_error(ssl, rc);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
      break;  // closed (the reply ends with the connection) or failed
    pollfd p{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    const int left = leftMs();
    const int ready = left > 0 ? ::poll(&p, 1, left) : 0;
    result.timedOut = ready == 0;
    if (ready <= 0)
      break;
  }
  result.ms = MillisBetween(start, Clock::now());
  result.ok = ParseReply(raw).status == 200;
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  ERR_clear_error();
  return result;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');)
    parts.push_back(part);
  return parts;
}

int RunTrickle(const Options& options) {
  const auto port = static_cast<std::uint16_t>(options.Number("--port", 1, 65535));
  const std::vector<std::string> from = SplitCommas(options.Text("--from"));
  const std::string httpsFrom = options.Text("--https-from");
  for (const std::string& address : from) {
    if (!IsLoopback(address)) {
      std::cerr << "not a loopback address: " << address << "\n";
      return 2;
    }
  }
  if (!IsLoopback(httpsFrom)) {
    std::cerr << "not a loopback address: " << httpsFrom << "\n";
    return 2;
  }
  const long holdSeconds = options.Number("--hold-s", 1, 60);
  const long requests = options.Number("--https-requests", 0, 100);
  const long timeoutSeconds = options.Number("--https-timeout-s", 1, 60);
  // The requests stop this long before the trickle does, so that a server can still be stopped
  // while the trickle holds.
  const long spareSeconds = options.Number("--spare-s", 0, holdSeconds);

  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(holdSeconds);
  Trickler trickler(port, from, static_cast<int>(options.Number("--per-address", 1, 1000)),
                    static_cast<int>(options.Number("--interval-ms", 100, 60'000)), until);
  std::thread trickling([&trickler] { trickler.Run(); });
  std::this_thread::sleep_for(
      std::chrono::milliseconds(options.Number("--https-delay-ms", 0, 30'000)));

  const auto requestsEnd = until - std::chrono::seconds(spareSeconds);
  std::vector<double> okMs;
  std::string times;
  int failed = 0;
  int unfinished = 0;
  for (long i = 0; i < requests && !gInterrupted; ++i) {
    if (Clock::now() >= requestsEnd) {
      unfinished += static_cast<int>(requests - i);
      break;
    }
    const auto own = Clock::now() + std::chrono::seconds(timeoutSeconds);
    const HttpsResult r = HttpsHealthz(port, httpsFrom, std::min(own, requestsEnd));
    // ">N": no reply within N ms; "N!": an error after N ms.
    times += std::string(times.empty() ? "" : ",") + (r.timedOut ? ">" : "") + Fixed(r.ms, 0) +
             (r.ok || r.timedOut ? "" : "!");
    if (r.ok)
      okMs.push_back(r.ms);
    else if (r.timedOut && own > requestsEnd)
      ++unfinished;  // its own time was not over: the trickle's was
    else
      ++failed;
  }
  std::vector<double> sorted = okMs;
  std::sort(sorted.begin(), sorted.end());
  const TrickleStats during = trickler.Stats();
  // The script stops the server on this line, while the trickle still holds.
  std::cout << "trickle https_ms=" << (times.empty() ? "none" : times)
            << " https_median_ms=" << (sorted.empty() ? "none" : Fixed(Percentile(sorted, 0.5)))
            << " https_ok=" << okMs.size() << " https_failed=" << failed
            << " https_unfinished=" << unfinished
            << " trickle_open_so_far=" << during.opened - during.cut
            << " at_ms=" << Fixed(MillisBetween(start, Clock::now()), 0) << std::endl;

  trickling.join();
  const TrickleStats stats = trickler.Stats();
  std::vector<double> lived = stats.livedMs;
  std::sort(lived.begin(), lived.end());
  std::cout << "trickle connections="
            << from.size() * static_cast<std::size_t>(options.Number("--per-address", 1, 1000))
            << " hello_bytes=" << trickler.helloSize() << " opened=" << stats.opened
            << " cut_by_server=" << stats.cut << " cut_after_median_ms="
            << (lived.empty() ? "none" : Fixed(Percentile(lived, 0.5), 0))
            << " connect_failures=" << stats.connectFailures
            << " held_ms=" << Fixed(MillisBetween(start, Clock::now()), 0) << std::endl;
  return 0;
}

int Usage() {
  std::cerr << "usage: ravo_issuer_load hellos|issue|trickle --port N [options]\n"
               "  hellos  [--total 20000] [--addresses 2000] [--threads 16] [--window 2000]\n"
               "  issue   [--clients 64] [--total 2000] [--seconds 20]\n"
               "  trickle [--from 127.0.0.2,127.0.0.3] [--per-address 16] [--interval-ms 5000]\n"
               "          [--hold-s 60] [--https-from 127.0.0.4] [--https-requests 5]\n"
               "          [--https-delay-ms 3000] [--https-timeout-s 35] [--spare-s 5]\n"
               "  trickle: --port is the https port; SIGINT or SIGTERM ends the trickle early;\n"
               "  https_ms lists each request: N ok, >N no reply within N ms, N! an error.\n"
               "  https_median_ms is over the ok ones only.\n";
  return 2;
}

int Main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  const std::string command = argv[1];
  std::map<std::string, std::string> defaults;
  if (command == "hellos")
    defaults = {
        {"--total", "20000"}, {"--addresses", "2000"}, {"--threads", "16"}, {"--window", "2000"}};
  else if (command == "issue")
    defaults = {{"--clients", "64"}, {"--total", "2000"}, {"--seconds", "20"}};
  else if (command == "trickle")
    defaults = {{"--from", "127.0.0.2,127.0.0.3"},
                {"--per-address", "16"},
                {"--interval-ms", "5000"},
                {"--hold-s", "60"},
                {"--https-from", "127.0.0.4"},
                {"--https-requests", "5"},
                {"--https-delay-ms", "3000"},
                {"--https-timeout-s", "35"},
                {"--spare-s", "5"}};
  else
    return Usage();
  defaults["--port"] = "";
  const Options options(argc, argv, defaults);
  if (!options.error().empty() || options.Text("--port").empty()) {
    std::cerr << (options.error().empty() ? "--port is required" : options.error()) << "\n";
    return Usage();
  }
  if (command == "hellos")
    return RunHellos(options);
  if (command == "issue")
    return RunIssue(options);
  return RunTrickle(options);
}

}  // namespace
}  // namespace ravo

int main(int argc, char** argv) {
  return ravo::Main(argc, argv);
}
