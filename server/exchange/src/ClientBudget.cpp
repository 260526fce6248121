// SPDX-License-Identifier: Apache-2.0
#include "server/ClientBudget.h"

#include <algorithm>

namespace ravo::server {
namespace {

constexpr std::int64_t kMinuteMillis = 60'000;

}  // namespace

ClientBudget::Bucket& ClientBudget::Refilled(std::string_view client, std::int64_t nowMillis) {
  // Rotation happens once a minute has passed, or when current_ reaches half of maxClients_, so
  // the two maps together stay within maxClients_.
  if (nowMillis - rotatedMillis_ >= kMinuteMillis || current_.size() >= maxClients_ / 2) {
    previous_ = std::move(current_);
    current_.clear();
    rotatedMillis_ = nowMillis;
  }
  const std::string key(client);
  auto it = current_.find(key);
  // A client found only in previous_ carries its bucket over; one seen in neither starts with a
  // full budget.
  if (it == current_.end()) {
    Bucket bucket{static_cast<double>(perMinute_), nowMillis};
    if (const auto old = previous_.find(key); old != previous_.end()) {
      bucket = old->second;
      previous_.erase(old);
    }
    it = current_.emplace(key, bucket).first;
  }
  Bucket& bucket = it->second;
  // For example, with 32 per minute, 15,000 ms adds 8 tokens, capped at 32; the max(0, ...) keeps
  // a clock that steps back from draining the bucket.
  const std::int64_t elapsed = std::max<std::int64_t>(0, nowMillis - bucket.updatedMillis);
  bucket.tokens = std::min<double>(
      perMinute_, bucket.tokens + static_cast<double>(elapsed) * perMinute_ / kMinuteMillis);
  bucket.updatedMillis = std::max(bucket.updatedMillis, nowMillis);
  return bucket;
}

bool ClientBudget::Spend(std::string_view client, std::int64_t nowMillis) {
  const std::lock_guard lock(mutex_);
  Bucket& bucket = Refilled(client, nowMillis);
  if (bucket.tokens < 1.0)
    return false;
  bucket.tokens -= 1.0;
  return true;
}

bool ClientBudget::Exhausted(std::string_view client, std::int64_t nowMillis) {
  const std::lock_guard lock(mutex_);
  return Refilled(client, nowMillis).tokens < 1.0;
}

}  // namespace ravo::server
