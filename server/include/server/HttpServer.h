// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Net.h"
#include "server/HttpMessage.h"

namespace ravo::server {

struct ServerLimits {
  // One address holding this many connections gets no more, so it cannot starve the others.
  std::size_t connectionsPerAddress = 16;
  std::size_t connectionsTotal = 2048;
  // From the connection's opening to its request's last byte; a slow sender is cut off then.
  std::chrono::milliseconds requestTimeout{10'000};
  std::chrono::milliseconds writeTimeout{10'000};
  std::size_t maxHeaderBytes = 8 * 1024;
  std::size_t maxBodyBytes = 8 * 1024;
  int workers = 8;
  // Over TLS each connection is served start to end by one of these threads (the handshake
  // cannot wait in the loop); the limits above still bound what one address holds.
  int tlsWorkers = 32;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Runs the server's TLS handshake on an accepted socket, which the stream then owns; null when
// the handshake fails (the socket is closed then too). Every wait is bounded by timeoutMillis.
using TlsAcceptor = std::function<std::unique_ptr<Stream>(int fd, int timeoutMillis)>;

// The text form of a peer's address and the group its limits count by.
struct PeerName {
  std::string address;
  std::string group;
};

// A small HTTP/1.x server: one thread waits on every connection at once (epoll) and reads
// requests within the limits above; complete requests go to a few worker threads, which run the
// handler, and the loop writes the replies. No connection ever holds a thread while it trickles.
class HttpServer {
 public:
  HttpServer(HttpHandler handler, ServerLimits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (no SO_REUSEPORT: a second server on a taken port fails here). Returns
  // the port (the system's pick for 0), or -1 with *error.
  int Listen(const std::string& address, int port, std::string* error);
  // Before Run: every connection speaks TLS through `accept`.
  void ServeOverTls(TlsAcceptor accept) { tlsAccept_ = std::move(accept); }
  // Serves until Stop(); false when the loop could not run.
  bool Run();
  // From any thread.
  void Stop();

  std::size_t RefusedConnections() const { return refused_.load(); }
  // Called on the loop's thread for each connection a limit closes at once.
  void OnRefused(std::function<void()> hook) { onRefused_ = std::move(hook); }

 private:
  struct Connection;
  struct Job {
    int fd;
    std::uint64_t serial;
    HttpRequest request;
  };
  struct Done {
    int fd;
    std::uint64_t serial;
    std::string bytes;
  };
  struct TlsJob {
    int fd;
    PeerName peer;
  };

  void AcceptAll();
  void OnReadable(Connection& c);
  void OnWritable(Connection& c);
  void StartReply(Connection& c, std::string bytes);
  void Close(int fd);
  void SweepDeadlines();
  void TakeFinished();
  void WorkerLoop();
  void TlsWorkerLoop();
  void ServeTls(TlsJob job);
  HttpResponse Handle(const HttpRequest& request);
  void Wake();

  HttpHandler handler_;
  std::function<void()> onRefused_;
  const ServerLimits limits_;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> refused_{0};
  std::uint64_t nextSerial_ = 1;
  std::size_t maxConnections_ = limits_.connectionsTotal;

  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::unordered_map<std::string, std::size_t> perAddress_;

  std::mutex jobsMutex_;
  std::condition_variable jobsReady_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  std::vector<std::thread> workers_;

  TlsAcceptor tlsAccept_;
  std::condition_variable tlsReady_;
  std::deque<TlsJob> tlsJobs_;
  // Address groups whose TLS connection ended, for the loop to count down.
  std::vector<std::string> tlsReleased_;
  std::size_t tlsOpen_ = 0;
};

}  // namespace ravo::server
