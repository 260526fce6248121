// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ravo::server {

// So many events per client per minute, each client refilling steadily (a token bucket): a
// client that keeps within it is never refused, one that floods is held to the rate whatever
// the others do. In memory, per process, at most `maxClients` entries. Safe to call from several
// threads at once.
class ClientBudget {
 public:
  explicit ClientBudget(int perMinute, std::size_t maxClients = 1'000'000)
      : perMinute_(perMinute), maxClients_(maxClients) {}

  // Spends one from the client's budget; false (nothing spent) when it is used up.
  bool Spend(std::string_view client, std::int64_t nowMillis);
  // Whether the budget is used up, without spending.
  bool Exhausted(std::string_view client, std::int64_t nowMillis);

 private:
  struct Bucket {
    double tokens = 0;
    std::int64_t updatedMillis = 0;
  };
  Bucket& Refilled(std::string_view client, std::int64_t nowMillis);

  const int perMinute_;
  const std::size_t maxClients_;
  std::mutex mutex_;
  // Two generations: a client not seen for a minute has its whole budget back and needs no
  // entry, so the older one is dropped each minute (or when the newer fills) at no cost per
  // request, and memory stays bounded by the clients of the last minute or two.
  std::unordered_map<std::string, Bucket> current_;
  std::unordered_map<std::string, Bucket> previous_;
  std::int64_t rotatedMillis_ = 0;
};

}  // namespace ravo::server
