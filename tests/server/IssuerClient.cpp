// SPDX-License-Identifier: Apache-2.0
#include "IssuerClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "crypto/Base64.h"
#include "issue/KeyExchange.h"
#include "otp/OtpEngine.h"
#include "server/Verifier.h"

namespace ravo::testing {

// Binds the socket to the chosen 127.x source address before connecting, so the server sees that
// address as the peer. Any socket, bind or connect failure returns -1 and closes the descriptor.
int ConnectFrom(const std::string& from, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  // A two-second send timeout makes a send to a server that stops reading give up instead of
  // blocking.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

// One request per connection. If connecting, sending or parsing fails, it returns a
// default-constructed HttpReply.
HttpReply HttpRequestTo(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body, const std::map<std::string, std::string>& headers,
                        const std::string& from, int timeoutMillis) {
  HttpReply reply;
  const int fd = ConnectFrom(from, port);
  if (fd < 0)
    return reply;
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers)
    request += name + ": " + value + "\r\n";
  // Read to the close: one request per connection unless the caller says otherwise.
  if (!headers.contains("Connection"))
    request += "Connection: close\r\n";
  // An empty POST still announces length 0. A caller's own Content-Length is kept as given, even
  // when it differs from the body actually sent.
  if ((!body.empty() || method == "POST") && !headers.contains("Content-Length"))
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  // A partial send is treated like a failed one.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return reply;
  }
  std::string raw;
  // The deadline bounds the whole read, not each poll: the time left is recomputed every round, so
  // a trickling server cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
      break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (!raw.starts_with("HTTP/1.1 ") || headEnd == std::string::npos)
    return reply;
  // The digits start at offset 9, just after "HTTP/1.1 ", so "HTTP/1.1 413 ..." gives 413.
  reply.status = std::atoi(raw.c_str() + 9);
  // Skips the status line to reach the first header.
  std::size_t at = raw.find("\r\n") + 2;
  while (at < headEnd) {
    const std::size_t eol = raw.find("\r\n", at);
    const std::string line = raw.substr(at, eol - at);
    const std::size_t colon = line.find(':');
    // Names are lowercased, so callers look headers up as, for example, "connection". A repeated
    // name keeps its last value.
    std::string name = line.substr(0, colon);
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    at = eol + 2;
  }
  // The body is everything after the blank line; Content-Length is not consulted.
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

std::optional<std::string> FormValue(const std::string& body, const std::string& key) {
  // Framing the body in "&" lets the first and last pairs match one pattern. For
  // "StatusCode=0&OtpSN=123" and key "OtpSN", the text becomes "&StatusCode=0&OtpSN=123&". The
  // match is at 13, so from = 13+5+2 = 20 and the result is "123".
  const std::string text = "&" + body + "&";
  const std::size_t at = text.find("&" + key + "=");
  if (at == std::string::npos)
    return std::nullopt;
  const std::size_t from = at + key.size() + 2;
  return text.substr(from, text.find('&', from) - from);
}

// Draws hardware bytes, sends ClientHello, and builds the ClientNonce from the hello reply. The
// hello and nonce ports may differ. On StatusCode 0 it keeps the serial and the decoded seed.
// Otherwise the serial stays empty and nonceReply says what went wrong.
Exchange RunExchange(std::uint16_t helloPort, std::uint16_t noncePort, const std::string& service,
                     RandomSource& random, const std::string& from) {
  Exchange x;
  random.Fill(x.hw, sizeof x.hw);
  x.hw[0] |= 1;  // the password uses the hardware bytes up to the first zero
  x.helloReply =
      HttpRequestTo(helloPort, "GET", std::string(kServletPath) + "?" + BuildClientHello(service),
                    "", {}, from)
          .body;
  std::string message;
  std::string seedText;
  if (const int built = BuildClientNonce(x.helloReply + "&", service, ByteView(x.hw, 16), random,
                                         message, seedText);
      built != 0) {
    x.nonceReply = "(no ClientNonce: " + std::to_string(built) + ")";
    return x;
  }
  const HttpReply nonce =
      HttpRequestTo(noncePort, "GET", std::string(kServletPath) + "?" + message, "", {}, from);
  // A non-200 reply is recorded as "(HTTP n)", so a failing case prints the status instead of an
  // empty body.
  x.nonceReply = nonce.status == 200 ? nonce.body : "(HTTP " + std::to_string(nonce.status) + ")";
  if (FormValue(x.nonceReply, "StatusCode") == "0") {
    x.serial = FormValue(x.nonceReply, "OtpSN").value_or("");
    // The seed comes from the base64 seedText the nonce builder produced; a decode failure leaves
    // it empty.
    x.seed = Base64Decode(seedText).value_or(Bytes{});
  }
  return x;
}

std::string PasswordAt(const Exchange& token, std::int64_t minute, int counter) {
  // Recomputes the password for a given minute and counter from the stored seed and hardware
  // bytes.
  return ComputeOtp(token.seed, server::TimeTextOfMinute(minute), counter, token.hw);
}

std::int64_t NowMinute() {
  // Whole minutes since the epoch by integer division, e.g. 1700000000 s gives minute 28333333.
  return static_cast<std::int64_t>(std::time(nullptr)) / 60;
}

std::int64_t NowMinuteWithRoom(int seconds) {
  // If fewer than `seconds` remain in this minute, it sleeps just past the boundary. At 55 s in
  // with seconds 10, only 5 remain, so it sleeps 61-55 = 6 s and lands 1 s into the next minute.
  const auto intoMinute = static_cast<int>(std::time(nullptr) % 60);
  if (60 - intoMinute < seconds)
    std::this_thread::sleep_for(std::chrono::seconds(61 - intoMinute));
  return NowMinute();
}

}  // namespace ravo::testing
