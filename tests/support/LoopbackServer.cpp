// SPDX-License-Identifier: Apache-2.0
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ravo::testing {
namespace {

// Bounds how long a waiting call takes to notice a stop request.
constexpr int kPollMillis = 20;

// Waits until fd is readable; false when the server stops first.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
  // poll also reports a hang-up as ready, so a closed client returns true and the following recv
  // sees 0. A poll error other than EINTR returns false.
  while (!stopping.load()) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, kPollMillis);
    if (r > 0)
      return true;
    if (r < 0 && errno != EINTR)
      return false;
  }
  return false;
}

int ListenOnLoopback(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = 0;
  socklen_t len = sizeof sa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

// Reads one byte at a time so nothing past the head is taken from the socket. A script can then
// read a body itself. Both CRLF and bare LF ends are accepted.
std::string LoopbackConnection::ReadRequestHead() {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
    if (!WaitReadable(fd_, stopping_))
      break;
    char c;
    if (::recv(fd_, &c, 1, 0) <= 0)
      break;
    head += c;
  }
  return head;
}

void LoopbackConnection::Send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE that would
    // kill the test.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

void LoopbackConnection::StaySilent() {
  char buffer[256];
  // Whatever the client sends is read and discarded.
  while (WaitReadable(fd_, stopping_)) {
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0)
      return;
  }
}

LoopbackServer::LoopbackServer(Script script) : script_(std::move(script)) {
  listenFd_ = ListenOnLoopback(&port_);
  if (::listen(listenFd_, 8) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("listen");
  }
  // The thread starts only after listen succeeds, so a throwing constructor leaves no thread to
  // join.
  thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
  // Makes the WaitReadable calls in Run and in a running script return within kPollMillis, so join
  // finishes.
  stopping_ = true;
  thread_.join();
  ::close(listenFd_);
}

void LoopbackServer::Run() {
  while (WaitReadable(listenFd_, stopping_)) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    // Counted before the script runs, so a test can see a connection that is still being served.
    ++connections_;
    LoopbackConnection connection(fd, stopping_);
    script_(connection);
    ::close(fd);
  }
}

std::uint16_t RefusingPort() {
  std::uint16_t port = 0;
  // The port was free when this returns; nothing holds it afterwards.
  const int fd = ListenOnLoopback(&port);
  ::close(fd);  // bound but never listening: the port is free again and refuses
  return port;
}

std::string LoopbackUrl(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/RAVO/KeyExchangeServletV2";
}

}  // namespace ravo::testing
