// SPDX-License-Identifier: Apache-2.0
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ravo::http::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative timeout as waiting forever.
milliseconds Remaining(Clock::time_point deadline) {
  return std::max(milliseconds(0),
                  std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// Tries IPv4 first, then IPv6. The storage is zeroed first so unused fields such as sin_zero and
// the IPv6 flow and scope are zero.
bool FillAddress(const std::string& text, int port, sockaddr_storage* address, socklen_t* size) {
  std::memset(address, 0, sizeof *address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(address);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    *size = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    *size = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

// Needs the whole head, up to the blank line, before it parses anything. The status is read from
// offset 9, after "HTTP/1.1 ", so "HTTP/1.1 408 Request Timeout" gives 408. The 12-byte minimum is
// exactly "HTTP/1.1 200".
std::optional<WireResponse> ParseResponse(std::string_view text, bool headOnly, std::size_t* used) {
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string_view::npos)
    return std::nullopt;
  WireResponse response;
  std::string_view head = text.substr(0, end);
  const std::size_t firstEnd = head.find("\r\n");
  response.statusLine = std::string(head.substr(0, firstEnd));
  if (response.statusLine.size() < 12 || response.statusLine.compare(0, 5, "HTTP/") != 0)
    return std::nullopt;
  response.status = std::atoi(response.statusLine.c_str() + 9);
  std::size_t position = firstEnd == std::string_view::npos ? head.size() : firstEnd + 2;
  while (position < head.size()) {
    std::size_t lineEnd = head.find("\r\n", position);
    if (lineEnd == std::string_view::npos)
      lineEnd = head.size();
    const std::string_view line = head.substr(position, lineEnd - position);
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped, and a repeated header keeps its last value.
    if (colon != std::string_view::npos) {
      std::string name(line.substr(0, colon));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
      response.headers[name] = std::string(value);
    }
    position = lineEnd + 2;
  }
  std::size_t length = 0;
  // Responses below 200 and HEAD replies carry no body even with Content-Length; with no
  // Content-Length the body is empty.
  if (!headOnly && response.status >= 200 && response.headers.count("content-length") != 0)
    length = std::stoul(response.headers["content-length"]);
  if (text.size() < end + 4 + length)
    return std::nullopt;
  response.body = std::string(text.substr(end + 4, length));
  *used = end + 4 + length;
  return response;
}

std::optional<WireResponse> ClientConnection::ReadResponse(milliseconds timeout, bool headOnly) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    std::size_t used = 0;
    // Buffered bytes are parsed first, so a reply left over from an earlier read is returned
    // without touching the socket.
    if (auto response = ParseResponse(pending_, headOnly, &used)) {
      pending_.erase(0, used);
      return response;
    }
    char buffer[16384];
    // Every read shares the one deadline fixed above, so timeout bounds the whole call and not
    // each read.
    const long n = ReadSome(buffer, sizeof buffer, Remaining(deadline));
    // A close and a timeout both give nothing; the partial bytes stay in pending_.
    if (n <= 0)
      return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ClientConnection::ReadUntilClose(milliseconds timeout, bool* closed) {
  const auto deadline = Clock::now() + timeout;
  // Starts from whatever an earlier ReadResponse left buffered and empties the buffer.
  std::string text = std::exchange(pending_, {});
  while (true) {
    char buffer[16384];
    const long n = ReadSome(buffer, sizeof buffer, Remaining(deadline));
    if (n <= 0) {
      if (closed != nullptr)
        *closed = n == 0;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::unique_ptr<RawClient> RawClient::Connect(const std::string& from, int port,
                                              const std::string& to) {
  sockaddr_storage local{}, remote{};
  socklen_t localSize = 0, remoteSize = 0;
  // The local port is 0, so the kernel picks one; only the source address is fixed.
  if (!FillAddress(from, 0, &local, &localSize) || !FillAddress(to, port, &remote, &remoteSize))
    return nullptr;
  // The socket takes the family of `from`, so `from` and `to` must be the same family for the
  // connect to succeed.
  const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return nullptr;
  // Owned before bind and connect so that any failure below closes the descriptor through the
  // destructor.
  std::unique_ptr<RawClient> client(new RawClient(fd));
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), localSize) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), remoteSize) != 0)
    return nullptr;
  return client;
}

RawClient::~RawClient() {
  ::close(fd_);
}

bool RawClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error rather than a SIGPIPE; the loop
    // covers partial sends.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long RawClient::ReadSome(char* into, std::size_t size, milliseconds timeout) {
  pollfd poller{fd_, POLLIN, 0};
  const int ready = ::poll(&poller, 1, static_cast<int>(timeout.count()));
  // poll returning 0 means the timeout ran out; data, hangup and errors all fall through to recv.
  if (ready == 0)
    return -1;
  const ssize_t n = ::recv(fd_, into, size, 0);
  return n < 0 ? 0 : static_cast<long>(n);
}

bool RawClient::PeerClosed(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // POLLRDHUP also wakes on the server shutting down its side, before any data.
    pollfd poller{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&poller, 1, static_cast<int>(Remaining(deadline).count())) <= 0)
      return false;
    char buffer[4096];
    // Non-blocking, since poll may report readiness while nothing can be read yet (EAGAIN), which
    // just loops.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
      return true;
    if (n > 0)
      pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  // Only the soft limit moves, up to the hard one; a failed call leaves the limits as they were.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace ravo::http::testing
