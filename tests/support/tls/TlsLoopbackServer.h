// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/Tls.h"

namespace ravo::testing {

// What one connection brought.
struct TlsConnectionRecord {
  std::string raw;         // every byte that arrived on the socket, as it arrived
  bool handshake = false;  // the TLS handshake completed
  std::string request;     // the request head read inside TLS
};

// An https server on 127.0.0.1 and a port the system picks, one connection after the other on
// its own thread. Each request head read inside TLS is answered with what `reply` returns for it;
// the closing alert follows. A connection whose handshake fails is read until the client goes
// away, so that anything it sends in the clear is recorded.
class TlsLoopbackServer {
 public:
  using Reply = std::function<std::string(const std::string& requestHead)>;

  TlsLoopbackServer(std::shared_ptr<const TlsServerContext> context, Reply reply);
  ~TlsLoopbackServer();
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>/RAVO/KeyExchangeServletV2"
  std::string Url(const std::string& host = "127.0.0.1") const;
  // The records once `count` connections have ended (or after five seconds, what there is): the
  // client may be done before the server has finished with its side.
  std::vector<TlsConnectionRecord> Records(std::size_t count) const;
  // Serves the next connections with another certificate.
  void SetContext(std::shared_ptr<const TlsServerContext> context);

 private:
  void Run();
  void Serve(int fd);

  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::shared_ptr<const TlsServerContext> context_;
  Reply reply_;
  std::vector<TlsConnectionRecord> records_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A reply that passes the request to a plain HTTP server on a loopback port and hands back all it
// answered: TLS in front of a server that speaks none.
TlsLoopbackServer::Reply ForwardTo(std::uint16_t port);

// Loads a server context from PEM texts written to files under `dir`.
std::shared_ptr<const TlsServerContext> ServerContext(const std::string& dir,
                                                      const std::string& certPem,
                                                      const std::string& keyPem);

}  // namespace ravo::testing
