// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "server/Verifier.h"

namespace ravo::server {

// What the server counts for /metrics, per process (Prometheus adds the processes up).
class Metrics {
 public:
  void CountIssued() { ++issued_; }
  void CountExchangeRefused() { ++refused_; }
  void CountVerify(VerifyResult result) { ++verify_[static_cast<std::size_t>(result)]; }
  void CountConnectionRefused() { ++connectionsRefused_; }

  // The Prometheus text exposition; `sessionsOpen` is read from the database by the caller.
  std::string Render(std::int64_t sessionsOpen) const;

 private:
  std::atomic<std::uint64_t> issued_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> connectionsRefused_{0};
  std::array<std::atomic<std::uint64_t>, 6> verify_{};
};

// One line per issuance and per verification on the operator's log: the UTC time, what
// happened, the serial, the service, the result and the client's address. Never a seed, a
// nonce or a password.
class ActivityLog {
 public:
  ActivityLog(std::ostream& out, Clock& clock, Metrics& metrics)
      : out_(out), clock_(clock), metrics_(metrics) {}

  void Issued(std::string_view serial, std::string_view service, std::string_view client);
  void IssueRefused(std::string_view service, std::string_view why, std::string_view client);
  void Verified(std::string_view serial, std::string_view service, VerifyResult result,
                std::string_view client);

 private:
  void Line(std::string_view event, std::string_view serial, std::string_view service,
            std::string_view result, std::string_view client);

  std::ostream& out_;
  Clock& clock_;
  Metrics& metrics_;
  std::mutex mutex_;
};

}  // namespace ravo::server
