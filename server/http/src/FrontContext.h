// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "server/ClientAddress.h"
#include "server/ConnectionLimits.h"
#include "server/HttpMessage.h"
#include "server/ServerLimits.h"
#include "server/TlsConfig.h"

namespace ravo::http::detail {

// What every connection of a front shares. Connections hold it by shared_ptr, so that it
// outlives the last of them however the front is torn down.
struct FrontContext {
  FrontContext(ServerLimits l, std::vector<Cidr> proxies, Clock& c)
      : limits(l),
        trustedProxies(std::move(proxies)),
        clock(c),
        admission(l.connectionsPerClient, l.connectionsPerNetwork, l.connectionsTotal) {}

  void Refused(std::string_view client, std::string_view why) {
    refused.fetch_add(1, std::memory_order_relaxed);
    std::function<void(std::string_view, std::string_view)> callback;
    {
      std::lock_guard lock(callbackMutex);
      callback = onRefused;
    }
    if (callback)
      callback(client, why);
  }

  const ServerLimits limits;
  const std::vector<Cidr> trustedProxies;
  Clock& clock;
  ConnectionLimits admission;
  std::atomic<std::size_t> refused{0};
  std::mutex callbackMutex;
  std::function<void(std::string_view, std::string_view)> onRefused;
};

// One listening port's part: its handler, and its TLS configuration when it is an https port.
struct PortContext {
  std::shared_ptr<FrontContext> front;
  HttpHandler handler;
  const TlsConfig* tls = nullptr;
  boost::asio::thread_pool::executor_type handlers;
};

}  // namespace ravo::http::detail
