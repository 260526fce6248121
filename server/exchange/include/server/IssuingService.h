// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Random.h"
#include "server/Activity.h"
#include "server/Catalogue.h"
#include "server/ClientBudget.h"
#include "server/ConnectionPool.h"
#include "server/ExchangeKeys.h"
#include "server/Vault.h"

namespace ravo::server {

// Status codes of the issuer's replies; the token accepts only "0".
enum class IssueStatus {
  kOk = 0,
  kBadRequest = 1,
  kUnknownService = 2,
  kSessionExpired = 3,
  kBadExchangeValue = 4,
  kVerificationFailed = 5,
  kBusy = 6,
  kStoreFailed = 7,
};

inline constexpr std::size_t kSerialDigits = 12;

struct IssuerLimits {
  std::int64_t sessionLifetimeMillis = 120'000;
  // Exchanges one client may begin per minute; a network behind one address (an office's NAT)
  // still registers a few dozen users at once.
  int exchangesPerMinute = 32;
  std::chrono::milliseconds keyWait{3000};
};

// The issuer's side of the key exchange: answers one query string (the part after "?") with a
// form-encoded reply body. A session travels sealed in its SessionID and tokens live in the
// database, so a ClientHello answered by one process can be finished at another, and a
// ClientHello writes nothing. Safe to call from several threads at once.
class IssuingService {
 public:
  IssuingService(std::vector<ServiceOffer> catalogue, ConnectionPool& db, Vault& vault,
                 ExchangeKeySource& keys, RandomSource& random, Clock& clock, ActivityLog& log,
                 IssuerLimits limits = {})
      : catalogue_(std::move(catalogue)),
        db_(db),
        vault_(vault),
        keys_(keys),
        random_(random),
        clock_(clock),
        log_(log),
        limits_(limits),
        budget_(limits.exchangesPerMinute) {}

  // `client` is the full address the log names; `clientGroup` what the budget counts by (an
  // IPv6 client's /64).
  std::string Handle(std::string_view query, std::string_view client, std::string_view clientGroup);

 private:
  using Form = std::map<std::string, std::string, std::less<>>;

  std::string ServiceList() const;
  std::string ClientHello(const Form& form, std::string_view client, std::string_view group);
  std::string ClientNonce(const Form& form, std::string_view client);
  const ServiceOffer* FindOffer(std::string_view id) const;
  bool Store(ExchangeKey& key);
  std::shared_ptr<ExchangeKey> KeyOf(std::string_view id);
  // The serial; nothing on a failure, with *sessionUsed set when the session already issued.
  std::optional<std::string> AddToken(std::string_view service, ByteView seed, ByteView hwInfo,
                                      const std::string& sessionDigest, bool* sessionUsed);
  std::string Refuse(IssueStatus status, std::string_view service, std::string_view why,
                     std::string_view client);
  void Random(std::uint8_t* out, std::size_t size);

  const std::vector<ServiceOffer> catalogue_;
  ConnectionPool& db_;
  Vault& vault_;
  ExchangeKeySource& keys_;
  RandomSource& random_;
  Clock& clock_;
  ActivityLog& log_;
  const IssuerLimits limits_;
  ClientBudget budget_;
  std::mutex randomMutex_;  // the random source is not shared-safe
};

// "StatusCode=<n>&ErrorMessage=<text in code page 949, percent-encoded>"
std::string ErrorReply(IssueStatus status);

// The pairs of a query string, values percent-decoded; a key given twice keeps its first value.
std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query);

}  // namespace ravo::server
