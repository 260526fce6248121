// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Linux.h"

namespace ravo {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Waits for the socket to become ready; false when it stays silent for the whole timeout, or
// when the exchange's deadline comes first (a server that drips one byte just inside each
// timeout must not hold the user for ever).
bool WaitReady(int fd, short events, int timeoutMillis, Deadline deadline) {
  // Only revents is filled in by poll; fd and events stay the same across the retries of the loop.
  pollfd p{fd, events, 0};
  for (;;) {
    // Rounded up, so a deadline 0.4 ms away counts as 1 ms and still gets a short wait instead of
    // being treated as already passed.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0)
      return false;
    // Waits the shorter of the per-wait timeout and what is left of the deadline: with a 5000 ms
    // timeout and 1200 ms left, poll gets 1200. The result is at most timeoutMillis, so the cast
    // to int cannot overflow.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(timeoutMillis, left)));
    // A signal during the wait restarts it, with the time left worked out again.
    if (r < 0 && errno == EINTR)
      continue;
    // Zero means the wait ran out and a negative value means poll failed; both give false. An
    // error or hangup on the socket also counts as ready, and the send or recv that follows then
    // reports it.
    return r > 0;
  }
}

// Owns the descriptor and closes it when destroyed. Every wait in Send and Receive is bounded by
// both the per-wait timeout and the one deadline the stream was given.
class TcpStream : public Stream {
 public:
  TcpStream(int fd, int timeoutMillis, Deadline deadline)
      : fd_(fd), timeoutMillis_(timeoutMillis), deadline_(deadline) {}
  ~TcpStream() override { ::close(fd_); }

  // A non-blocking send may take only part of the buffer, so this loops until all of it is out. On
  // false, some bytes may already have been sent.
  bool Send(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
      if (!WaitReady(fd_, POLLOUT, timeoutMillis_, deadline_))
        return false;
      // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
      // would end the process.
      const ssize_t n = ::send(fd_, p + done, size - done, MSG_NOSIGNAL);
      if (n < 0) {
        // EAGAIN can still come after poll reported the socket writable; the retry goes back
        // through WaitReady, so the deadline still holds.
        if (errno == EINTR || errno == EAGAIN)
          continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // A single recv per call, so it may return fewer than size bytes. It returns 0 when the peer
  // closed the connection in order, and -1 on timeout or error.
  long Receive(void* buffer, std::size_t size) override {
    for (;;) {
      if (!WaitReady(fd_, POLLIN, timeoutMillis_, deadline_))
        return -1;
      const ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      return n < 0 ? -1 : static_cast<long>(n);
    }
  }

 private:
  int fd_;
  int timeoutMillis_;
  Deadline deadline_;
};

class PosixSockets : public SocketLayer {
 public:
  // timeoutMillis bounds each single wait; exchangeMillis bounds everything done on one
  // connection.
  PosixSockets(int timeoutMillis, int exchangeMillis)
      : timeoutMillis_(timeoutMillis), exchangeMillis_(exchangeMillis) {}

  std::optional<std::uint32_t> Resolve(const std::string& host) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
      return std::nullopt;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    // Read before freeaddrinfo, which releases the memory `in` points into.
    const std::uint32_t address = ntohl(in->sin_addr.s_addr);
    ::freeaddrinfo(result);
    return address;
  }

  std::unique_ptr<Stream> Connect(std::uint32_t address, std::uint16_t port,
                                  int* lastError) override {
    // One request per connection: its whole exchange (connect, TLS, request, reply) counts from
    // here.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(exchangeMillis_);
    // Non-blocking, so the connect below can be bounded by WaitReady instead of the kernel's own
    // timeout.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      *lastError = errno;
      return nullptr;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
      error = errno;
      // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is known once the
      // socket turns writable.
      if (error == EINPROGRESS) {
        // Set in advance, so a wait that ends without the socket becoming ready is reported as a
        // timeout.
        error = ETIMEDOUT;
        if (WaitReady(fd, POLLOUT, timeoutMillis_, deadline)) {
          socklen_t len = sizeof error;
          // SO_ERROR holds the connect's own outcome: 0 on success, or for example ECONNREFUSED.
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
        }
      }
    }
    // lastError is written only on failure; on success the caller's value is left untouched.
    if (error != 0) {
      ::close(fd);
      *lastError = error;
      return nullptr;
    }
    // The stream gets the same deadline, so its sends and receives share the exchange budget that
    // the connect started.
    return std::make_unique<TcpStream>(fd, timeoutMillis_, deadline);
  }

 private:
  int timeoutMillis_;
  int exchangeMillis_;
};

class AlwaysOnDataConnection : public DataConnection {
 public:
  // Reports success every time and ignores its argument; Release has nothing to undo.
  bool Establish(int) override { return true; }
  void Release() override {}
};

}  // namespace

std::unique_ptr<SocketLayer> MakePosixSockets(int timeoutMillis, int exchangeMillis) {
  return std::make_unique<PosixSockets>(timeoutMillis, exchangeMillis);
}

std::unique_ptr<Stream> MakeTcpStream(int fd, int timeoutMillis) {
  // Deadline::max() sets no overall limit, so only the per-wait timeout applies. The stream takes
  // ownership of fd.
  return std::make_unique<TcpStream>(fd, timeoutMillis, Deadline::max());
}

std::unique_ptr<DataConnection> MakeAlwaysOnDataConnection() {
  return std::make_unique<AlwaysOnDataConnection>();
}

}  // namespace ravo
