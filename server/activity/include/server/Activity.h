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
#include "server/VerifyResult.h"

namespace ravo::server {

// What the server counts for /metrics, per process (Prometheus adds the processes up).
class Metrics {
 public:
  void CountIssued() { ++issued_; }
  void CountExchangeRefused() { ++refused_; }
  void CountVerify(VerifyResult result) { ++verify_[static_cast<std::size_t>(result)]; }
  void CountConnectionRefused() { ++connectionsRefused_; }
  void CountApiKeyRefused() { ++apiKeysRefused_; }

  // The Prometheus text exposition.
  std::string Render() const;

 private:
  std::atomic<std::uint64_t> issued_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> connectionsRefused_{0};
  std::atomic<std::uint64_t> apiKeysRefused_{0};
  std::array<std::atomic<std::uint64_t>, 6> verify_{};
};

// How bad a line is, as syslog numbers it.
enum class LogLevel { kError = 3, kWarning = 4, kInfo = 6 };

// One line per issuance and per verification on the operator's log: the UTC time, what
// happened, the serial, the service, the result and the client's full address. Never a seed, a
// nonce or a password. Bytes that came in a request are escaped, so a line stays one line of
// printable text. For journald (`journal`), each line starts with its level ("<6>").
class ActivityLog {
 public:
  ActivityLog(std::ostream& out, Clock& clock, Metrics& metrics, bool journal = false)
      : out_(out), clock_(clock), metrics_(metrics), journal_(journal) {}

  void Issued(std::string_view serial, std::string_view service, std::string_view client);
  void IssueRefused(std::string_view service, std::string_view why, std::string_view client);
  void Verified(std::string_view serial, std::string_view service, VerifyResult result,
                std::string_view client);
  // A request that named no key, or a wrong one, for the verify API.
  void ApiKeyRefused(std::string_view result, std::string_view client);
  // Anything the server itself must tell the operator (not tied to a request).
  void Notice(LogLevel level, std::string_view text);

 private:
  void Line(LogLevel level, std::string_view event, std::string_view serial,
            std::string_view service, std::string_view result, std::string_view client);
  void Write(LogLevel level, const std::string& text);

  std::ostream& out_;
  Clock& clock_;
  Metrics& metrics_;
  const bool journal_;
  std::mutex mutex_;
};

}  // namespace ravo::server
