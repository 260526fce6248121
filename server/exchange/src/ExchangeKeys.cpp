// SPDX-License-Identifier: Apache-2.0
#include "server/ExchangeKeys.h"

#include "crypto/Base64.h"
#include "platform/Hex.h"

namespace ravo::server {
namespace {

// 16 random bytes give the 32 hexadecimal digits of a key's id.
constexpr std::size_t kKeyIdBytes = 16;
constexpr std::size_t kMaxRecent = 256;
// A key stays findable in memory as long as a session on it may still come back.
constexpr std::int64_t kRecentMillis = 180'000;

}  // namespace

KeyGenerator ExchangeKeySource::DefaultGenerator() {
  return [] { return RsaPrivateKey::Generate(kExchangeKeyBits); };
}

ExchangeKeySource::ExchangeKeySource(Clock& clock, RandomSource& random, int lifetimeSeconds,
                                     KeyGenerator generate)
    : clock_(clock),
      random_(random),
      lifetimeMillis_(static_cast<std::int64_t>(lifetimeSeconds) * 1000),
      generate_(std::move(generate)) {
  // The thread starts at once and begins filling ready_ up to Target().
  thread_ = std::thread([this] { Run(); });
}

// stopping_ is set under the mutex so Run's wait predicate sees it; join then waits out any
// generation in progress.
ExchangeKeySource::~ExchangeKeySource() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_all();
  thread_.join();
}

void ExchangeKeySource::Run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Sleeps until the stock drops below Target(): 16 keys when each ClientHello takes its own,
      // 2 when keys are shared.
      wanted_.wait(lock, [this] { return stopping_ || ready_.size() < Target(); });
      if (stopping_)
        return;
    }
    std::optional<RsaPrivateKey> generated = generate_();
    if (!generated) {
      // The library failed; try again shortly rather than spin.
      std::unique_lock lock(mutex_);
      // Waits one second, or less if stopping, before trying again.
      wanted_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
      continue;
    }
    auto key = std::make_shared<ExchangeKey>();
    key->nText = Base64Encode(generated->Modulus());
    key->eText = Base64Encode(generated->PublicExponent());
    key->key = std::make_shared<const RsaPrivateKey>(std::move(*generated));
    {
      const std::lock_guard lock(mutex_);
      // The id is drawn while mutex_ is held, so random_ is never used by two threads here at
      // once.
      std::uint8_t id[kKeyIdBytes];
      random_.Fill(id, sizeof id);
      key->id = ToHex(ByteView(id, sizeof id));
      ready_.push_back(std::move(key));
    }
    made_.notify_all();
  }
}

std::shared_ptr<ExchangeKey> ExchangeKeySource::Acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const std::int64_t now = clock_.UnixMillis();
  // A shared key is handed out again until its usableUntilMillis passes.
  if (lifetimeMillis_ > 0 && current_ && now < current_->usableUntilMillis)
    return current_;
  // wait_for returns false on timeout; the extra empty check covers a wake for stopping with
  // nothing ready.
  if (!made_.wait_for(lock, wait, [this] { return stopping_ || !ready_.empty(); }) ||
      ready_.empty()) {
    return nullptr;
  }
  std::shared_ptr<ExchangeKey> key = std::move(ready_.front());
  ready_.pop_front();
  // Wakes the generator to replace the key just taken.
  wanted_.notify_one();
  const std::int64_t start = clock_.UnixMillis();
  // For example, with a 60 s lifetime and start T, the key is usable until T+60,000 and stays in
  // recent_ until T+240,000; a single-use key gets usableUntil = T.
  key->usableUntilMillis = lifetimeMillis_ > 0 ? start + lifetimeMillis_ : start;
  if (lifetimeMillis_ > 0)
    current_ = key;
  // Forget what no session can use any more, and keep the map small whatever happens.
  for (auto it = recent_.begin(); it != recent_.end();) {
    it = it->second.second < start ? recent_.erase(it) : std::next(it);
  }
  // When the map is full, the key is not recorded, and KeyOf then finds it through the database.
  if (recent_.size() < kMaxRecent)
    recent_[key->id] = {key, start + lifetimeMillis_ + kRecentMillis};
  return key;
}

std::shared_ptr<ExchangeKey> ExchangeKeySource::Recent(std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto it = recent_.find(id);
  if (it == recent_.end() || it->second.second < clock_.UnixMillis())
    return nullptr;
  return it->second.first;
}

void ExchangeKeySource::Remember(std::shared_ptr<ExchangeKey> key, std::int64_t keepUntilMillis) {
  const std::lock_guard lock(mutex_);
  if (recent_.size() < kMaxRecent) {
    const std::string id = key->id;
    recent_[id] = {std::move(key), keepUntilMillis};
  }
}

}  // namespace ravo::server
