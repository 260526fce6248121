#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Rsa.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "server/Catalogue.h"
#include "server/TokenLedger.h"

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

inline constexpr std::int64_t kSessionLifetimeMillis = 120'000;
inline constexpr std::size_t kMaxSessions = 1000;
inline constexpr int kExchangeKeyBits = 1024;

// The issuer's side of the key exchange: answers one query string (the part after "?") with a
// form-encoded reply body. Safe to call from several threads at once.
class IssuingService {
 public:
  IssuingService(std::vector<ServiceOffer> catalogue, TokenLedger& ledger, RandomSource& random,
                 Clock& clock)
      : catalogue_(std::move(catalogue)), ledger_(ledger), random_(random), clock_(clock) {}

  std::string Handle(std::string_view query);

  std::size_t OpenSessions();

 private:
  struct Session {
    std::string serviceId;
    std::shared_ptr<const RsaPrivateKey> key;
    std::string serverNonceText;
    std::string nText;
    std::string eText;
    std::int64_t createdMillis = 0;
  };

  std::string ServiceList() const;
  std::string ClientHello(const std::map<std::string, std::string, std::less<>>& form);
  std::string ClientNonce(const std::map<std::string, std::string, std::less<>>& form);
  const ServiceOffer* FindOffer(std::string_view id) const;
  void DropExpiredLocked(std::int64_t now);

  const std::vector<ServiceOffer> catalogue_;
  TokenLedger& ledger_;
  RandomSource& random_;
  Clock& clock_;
  std::mutex mutex_;  // guards sessions_, random_ and ledger_
  std::map<std::string, Session, std::less<>> sessions_;
};

// "StatusCode=<n>&ErrorMessage=<text in code page 949, percent-encoded>"
std::string ErrorReply(IssueStatus status);

// The pairs of a query string, values percent-decoded; a key given twice keeps its first value.
std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query);

}  // namespace ravo::server
