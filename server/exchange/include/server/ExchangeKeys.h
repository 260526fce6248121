// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "crypto/Rsa.h"
#include "platform/Clock.h"
#include "platform/Random.h"

namespace ravo::server {

inline constexpr int kExchangeKeyBits = 1024;

// One RSA key of the exchange, with the texts the token receives.
struct ExchangeKey {
  std::string id;  // 32 hexadecimal digits
  std::shared_ptr<const RsaPrivateKey> key;
  std::string nText;
  std::string eText;
  std::int64_t usableUntilMillis = 0;  // no new session after this; 0 for a key used once

  // Whether the sealed key is in the database yet, so another process can finish its sessions;
  // a failed store is tried again by the next ClientHello.
  std::mutex storeMutex;
  bool stored = false;
};

using KeyGenerator = std::function<std::optional<RsaPrivateKey>()>;

// Makes exchange keys ahead of need on a thread of its own, so no request waits for a key
// generation and no lock is held while one runs. With a lifetime, one key serves every
// ClientHello of that many seconds; with 0, each ClientHello gets a key of its own.
class ExchangeKeySource {
 public:
  ExchangeKeySource(Clock& clock, RandomSource& random, int lifetimeSeconds,
                    KeyGenerator generate = DefaultGenerator());
  ~ExchangeKeySource();
  ExchangeKeySource(const ExchangeKeySource&) = delete;
  ExchangeKeySource& operator=(const ExchangeKeySource&) = delete;

  // The key for a ClientHello now. Waits at most `wait` for the generator; nothing when it has
  // none ready by then.
  std::shared_ptr<ExchangeKey> Acquire(std::chrono::milliseconds wait);

  // A key this process handed out lately, still in memory.
  std::shared_ptr<ExchangeKey> Recent(std::string_view id);
  // Keeps a key read back from the database, so the next session on it need not open it again.
  void Remember(std::shared_ptr<ExchangeKey> key, std::int64_t keepUntilMillis);

  static KeyGenerator DefaultGenerator();
  // True when ClientHellos share keys, so taking one costs nothing.
  bool SharesKeys() const { return lifetimeMillis_ > 0; }

 private:
  void Run();
  std::size_t Target() const { return lifetimeMillis_ == 0 ? 16 : 2; }

  Clock& clock_;
  RandomSource& random_;
  const std::int64_t lifetimeMillis_;
  const KeyGenerator generate_;

  std::mutex mutex_;  // guards what follows; never held during a key generation
  std::condition_variable wanted_;
  std::condition_variable made_;
  std::deque<std::shared_ptr<ExchangeKey>> ready_;
  std::shared_ptr<ExchangeKey> current_;
  std::map<std::string, std::pair<std::shared_ptr<ExchangeKey>, std::int64_t>, std::less<>> recent_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ravo::server
