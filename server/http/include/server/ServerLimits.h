// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstddef>

namespace ravo::http {

struct ServerLimits {
  // Open connections, counted by the TCP peer (or the address a trusted proxy names).
  std::size_t connectionsPerClient = 16;    // an IPv4 address or an IPv6 /64
  std::size_t connectionsPerNetwork = 256;  // an IPv4 /24 or an IPv6 /48
  std::size_t connectionsTotal = 2048;
  // One deadline for a whole request: on a new connection it also covers the PROXY header and
  // the TLS handshake; it is not moved by bytes arriving, so a trickle cannot stretch it.
  std::chrono::milliseconds requestTimeout{10'000};
  // How long a kept-alive connection may wait for its next request to begin.
  std::chrono::milliseconds idleTimeout{5'000};
  std::chrono::milliseconds writeTimeout{10'000};
  unsigned maxRequestsPerConnection = 100;
  std::size_t maxHeaderBytes = 8 * 1024;
  std::size_t maxBodyBytes = 8 * 1024;
  int ioThreads = 2;
  // Handlers wait on the database; they run here, never on the I/O threads.
  int handlerThreads = 8;
};

}  // namespace ravo::http
