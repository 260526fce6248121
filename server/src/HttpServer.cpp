// SPDX-License-Identifier: Apache-2.0
#include "server/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ravo::server {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr int kBacklog = 1024;

// IPv4 peers, and IPv6 peers with IPv4-mapped addresses, are grouped by their own address. Other
// IPv6 peers are grouped by the first 8 bytes of their address.
PeerName NameOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return {text, text};
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    // A mapped address carries the IPv4 address in its last four bytes.
    inet_ntop(AF_INET, v6.sin6_addr.s6_addr + 12, text, sizeof text);
    return {text, text};
  }
  inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  // One subscriber usually owns a whole /64: count its addresses together.
  in6_addr prefix = v6.sin6_addr;
  // Zeroing the last 8 bytes leaves only the /64 prefix, so every address inside it gets the same
  // group text.
  std::memset(prefix.s6_addr + 8, 0, 8);
  char group[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &prefix, group, sizeof group);
  return {text, std::string(group) + "/64"};
}

}  // namespace

// Per-connection state held in connections_ and changed only by the event-loop methods. Workers
// get the fd, the serial and a moved request, never the Connection itself.
struct HttpServer::Connection {
  // kReading until a request is complete, kHandling while a worker runs the handler, and kWriting
  // until the reply is sent.
  enum class Phase { kReading, kHandling, kWriting };
  Connection(int f, std::uint64_t s, PeerName p, const ServerLimits& limits)
      : fd(f),
        serial(s),
        peer(std::move(p)),
        reader(limits.maxHeaderBytes, limits.maxBodyBytes),
        deadline(SteadyClock::now() + limits.requestTimeout) {}
  int fd;
  // Tells this connection apart from a later one that reuses the same descriptor number.
  std::uint64_t serial;
  PeerName peer;
  RequestReader reader;
  // Starts as accept time plus requestTimeout. StartReply replaces it with a write deadline.
  SteadyClock::time_point deadline;
  Phase phase = Phase::kReading;
  std::string out;
  // Counts the bytes of out already sent, so a partial send resumes at out.data() + sent.
  std::size_t sent = 0;
};

HttpServer::HttpServer(HttpHandler handler, ServerLimits limits)
    : handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
  {
    // Setting stopping_ under the mutex makes sure a worker waiting on a condition sees it rather
    // than missing the notification.
    const std::lock_guard lock(jobsMutex_);
    stopping_ = true;
  }
  jobsReady_.notify_all();
  tlsReady_.notify_all();
  for (std::thread& t : workers_)
    t.join();
  // Closes connections still open and TLS jobs that no worker took. The >= 0 test skips
  // descriptors that were never created.
  for (auto& [fd, c] : connections_)
    ::close(fd);
  for (const TlsJob& job : tlsJobs_)
    ::close(job.fd);
  for (const int fd : {listenFd_, epollFd_, wakeFd_}) {
    if (fd >= 0)
      ::close(fd);
  }
}

int HttpServer::Listen(const std::string& address, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
    *error = "cannot resolve " + address + ": " + ::gai_strerror(rc);
    return -1;
  }
  int saved = 0;
  // Tries each resolved address until one binds and listens. The errno of the last failure is kept
  // for the message.
  for (addrinfo* ai = found; ai != nullptr && listenFd_ < 0; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
      continue;
    // SO_REUSEADDR only lets a restart bind past connections in TIME_WAIT; unlike SO_REUSEPORT
    // it never lets a second listener share the port.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
      listenFd_ = fd;
    } else {
      saved = errno;
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listenFd_ < 0) {
    *error = std::string(std::strerror(saved != 0 ? saved : EADDRNOTAVAIL));
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &size);
  // Reading back the bound port makes port 0 usable: the kernel picks a free port and the caller
  // learns which one.
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

void HttpServer::Stop() {
  // The loop checks stopping_ on every round. The eventfd write cuts short a wait that could
  // otherwise last up to 200 ms.
  stopping_ = true;
  Wake();
}

void HttpServer::Wake() {
  if (wakeFd_ >= 0) {
    // An eventfd adds each write to its counter, so several wakes before the loop reads collapse
    // into a single readable event.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

bool HttpServer::Run() {
  // Each connection is a descriptor: take what the system allows, and never accept more than
  // that leaves room for (a failing accept would otherwise wake the loop again and again).
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Example: a hard limit of 4096 gives min(connectionsTotal, 4032), keeping 64 descriptors for
    // the listener, epoll, eventfd and others. With an infinite limit or one of 128 or less,
    // maxConnections_ keeps its earlier value.
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 128)
      maxConnections_ = std::min<std::size_t>(limits_.connectionsTotal, files.rlim_cur - 64);
  }
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Listen must have succeeded first, or Run returns false right away.
  if (listenFd_ < 0 || epollFd_ < 0 || wakeFd_ < 0)
    return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
  ev.data.fd = wakeFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
  for (int i = 0; i < limits_.workers; ++i)
    workers_.emplace_back([this] { WorkerLoop(); });
  // TLS workers start only when a TLS accept function is set.
  for (int i = 0; tlsAccept_ && i < limits_.tlsWorkers; ++i)
    workers_.emplace_back([this] { TlsWorkerLoop(); });

  epoll_event events[256];
  while (!stopping_) {
    // The 200 ms timeout lets SweepDeadlines run even with no traffic. The registrations are
    // level-triggered, so anything not consumed is reported again on the next round.
    const int n = ::epoll_wait(epollFd_, events, 256, 200);
    if (n < 0 && errno != EINTR)
      return false;
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listenFd_) {
        AcceptAll();
      } else if (fd == wakeFd_) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &count, sizeof count);
        // Drains the counter, then collects finished replies and released TLS slots.
        TakeFinished();
      } else if (const auto it = connections_.find(fd); it != connections_.end()) {
        Connection& c = *it->second;
        // A client gone while its request is handled: its reply has nowhere to go.
        if (c.phase == Connection::Phase::kHandling && (events[i].events & (EPOLLHUP | EPOLLERR)))
          Close(fd);
        else if (c.phase == Connection::Phase::kReading)
          OnReadable(c);
        else if (c.phase == Connection::Phase::kWriting)
          OnWritable(c);
      }
    }
    SweepDeadlines();
  }
  // The handlers may go away once Run returns: no worker may still be in one.
  {
    const std::lock_guard lock(jobsMutex_);
    stopping_ = true;
  }
  jobsReady_.notify_all();
  tlsReady_.notify_all();
  for (std::thread& t : workers_)
    t.join();
  // Emptying the list leaves the destructor's join loop with nothing to join.
  workers_.clear();
  return true;
}

void HttpServer::AcceptAll() {
  for (;;) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &size,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      return;  // EAGAIN, or out of descriptors: the next round tries again
    PeerName peer = NameOf(address);
    // operator[] creates a zero count for a new group. That entry is erased again if the
    // connection is refused.
    std::size_t& mine = perAddress_[peer.group];
    if (mine >= limits_.connectionsPerAddress ||
        connections_.size() + tlsOpen_ >= maxConnections_) {
      if (mine == 0)
        perAddress_.erase(peer.group);
      static constexpr char kBusy[] =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      [[maybe_unused]] const ssize_t w =
          ::send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      ::close(fd);
      ++refused_;
      if (onRefused_)
        onRefused_();
      continue;
    }
    ++mine;
    if (tlsAccept_) {
      // A TLS connection is never registered with epoll. A TLS worker serves it, and its slots
      // come back through tlsReleased_ in TakeFinished.
      ++tlsOpen_;
      {
        const std::lock_guard lock(jobsMutex_);
        tlsJobs_.push_back({fd, std::move(peer)});
      }
      tlsReady_.notify_one();
      continue;
    }
    auto c = std::make_unique<Connection>(fd, nextSerial_++, std::move(peer), limits_);
    epoll_event ev{};
    // EPOLLRDHUP also reports a peer that half-closes its side.
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    connections_[fd] = std::move(c);
  }
}

void HttpServer::OnReadable(Connection& c) {
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    // n == 0 is an orderly close by the peer. Any error other than EAGAIN, EWOULDBLOCK or EINTR
    // also closes. Close destroys c, so every path returns without touching it.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Close(c.fd);
      return;
    }
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    const RequestReader::State state =
        c.reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    // A refused request still gets a status reply, sent by the same path as handler replies.
    if (state == RequestReader::State::kFailed) {
      HttpResponse refusal;
      refusal.status = c.reader.FailureStatus();
      refusal.body = std::string(ReasonPhrase(refusal.status)) + "\n";
      StartReply(c, SerializeResponse(refusal));
      return;
    }
    if (state == RequestReader::State::kComplete) {
      c.phase = Connection::Phase::kHandling;
      epoll_event ev{};
      ev.data.fd = c.fd;
      ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
      HttpRequest request = std::move(c.reader.Request());
      request.peer = c.peer.address;
      request.peerGroup = c.peer.group;
      {
        const std::lock_guard lock(jobsMutex_);
        jobs_.push_back({c.fd, c.serial, std::move(request)});
      }
      jobsReady_.notify_one();
      return;
    }
  }
}

// Switches the connection to writing and tries to send at once, so a short reply often completes
// here without waiting for EPOLLOUT. Close may destroy c inside.
void HttpServer::StartReply(Connection& c, std::string bytes) {
  c.phase = Connection::Phase::kWriting;
  c.out = std::move(bytes);
  c.sent = 0;
  c.deadline = SteadyClock::now() + limits_.writeTimeout;
  epoll_event ev{};
  ev.events = EPOLLOUT;
  ev.data.fd = c.fd;
  ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
  OnWritable(c);
}

void HttpServer::OnWritable(Connection& c) {
  while (c.sent < c.out.size()) {
    const ssize_t n =
        ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      Close(c.fd);
      return;
    }
    c.sent += static_cast<std::size_t>(n);
  }
  ::shutdown(c.fd, SHUT_WR);
  Close(c.fd);
}

void HttpServer::Close(int fd) {
  const auto it = connections_.find(fd);
  // The descriptor is already gone, for example after a deadline or a hangup.
  if (it == connections_.end())
    return;
  const auto group = perAddress_.find(it->second->peer.group);
  if (group != perAddress_.end() && --group->second == 0)
    perAddress_.erase(group);
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  connections_.erase(it);
}

void HttpServer::SweepDeadlines() {
  const auto now = SteadyClock::now();
  // Descriptors are collected first because Close erases from connections_, which would invalidate
  // this loop's iterator.
  std::vector<int> late;
  for (const auto& [fd, c] : connections_) {
    // Connections in kHandling are exempt, so this sweep puts no bound on how long a handler runs.
    if (c->phase != Connection::Phase::kHandling && now >= c->deadline)
      late.push_back(fd);
  }
  for (const int fd : late)
    Close(fd);
}

void HttpServer::TakeFinished() {
  std::vector<Done> finished;
  std::vector<std::string> released;
  {
    const std::lock_guard lock(jobsMutex_);
    // The mutex is held only for the swaps. Replies are started after it is released.
    finished.swap(done_);
    released.swap(tlsReleased_);
  }
  for (const std::string& group : released) {
    // Each released group is one TLS connection whose worker has finished.
    --tlsOpen_;
    const auto it = perAddress_.find(group);
    if (it != perAddress_.end() && --it->second == 0)
      perAddress_.erase(it);
  }
  for (Done& d : finished) {
    const auto it = connections_.find(d.fd);
    // The descriptor may have been closed and reused meanwhile; the serial tells.
    if (it != connections_.end() && it->second->serial == d.serial)
      StartReply(*it->second, std::move(d.bytes));
  }
}

HttpResponse HttpServer::Handle(const HttpRequest& request) {
  // Only exceptions derived from std::exception become a 500 reply.
  try {
    return handler_(request);
  } catch (const std::exception&) {
    return HttpResponse{500, "text/plain; charset=utf-8", "Internal Server Error\n", {}};
  }
}

void HttpServer::WorkerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(jobsMutex_);
      jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Once stopping_ is set, jobs still queued are left unhandled.
      if (stopping_)
        return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const HttpResponse response = Handle(job.request);
    {
      const std::lock_guard lock(jobsMutex_);
      // The response is serialized on the worker thread, so the loop only has bytes to send.
      done_.push_back({job.fd, job.serial, SerializeResponse(response)});
    }
    // Wakes the loop so it picks the reply up from done_.
    Wake();
  }
}

}  // namespace ravo::server
