// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ravo::testing {

// The server side of one accepted connection, for scripts.
class LoopbackConnection {
 public:
  LoopbackConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // Reads up to and including the empty line that ends a request head; what arrived when the
  // client closes or the server stops first.
  std::string ReadRequestHead();
  // Sends everything, or as much as the client takes before it goes away.
  void Send(std::string_view bytes);
  // Says nothing until the client closes or the server stops.
  void StaySilent();

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

// A TCP server on 127.0.0.1 and a port the system picks, answering each connection with a script
// on its own thread, one connection after the other. The connection is closed when the script
// returns. Stops (and ends a silent script) when destroyed.
class LoopbackServer {
 public:
  using Script = std::function<void(LoopbackConnection&)>;

  explicit LoopbackServer(Script script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void Run();

  Script script_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A loopback port with nothing listening on it (connections are refused).
std::uint16_t RefusingPort();

// "http://127.0.0.1:<port>/RAVO/KeyExchangeServletV2"
std::string LoopbackUrl(std::uint16_t port);

}  // namespace ravo::testing
