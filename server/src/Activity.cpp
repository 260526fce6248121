// SPDX-License-Identifier: Apache-2.0
#include "server/Activity.h"

#include <cstdio>

namespace ravo::server {
namespace {

// Values come from requests: keep a line one line, and its fields apart.
std::string Field(std::string_view text) {
  // An empty value prints as "-" so every field keeps a visible value.
  if (text.empty())
    return "-";
  std::string out;
  // Keeps at most 64 bytes and turns control bytes, space and DEL into '_': "a b\n" becomes
  // "a_b_". Bytes above 0x7F pass through unchanged.
  for (const char c : text.substr(0, 64)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u <= 0x20 || u == 0x7F) ? '_' : c;
  }
  return out;
}

// The order the verify counters appear in on /metrics; six results, one for each slot of verify_.
constexpr VerifyResult kResults[] = {VerifyResult::kValid,    VerifyResult::kInvalid,
                                     VerifyResult::kReplayed, VerifyResult::kLocked,
                                     VerifyResult::kUnknown,  VerifyResult::kError};

}  // namespace

// Each counter is loaded on its own, so the lines are not one snapshot taken at a single instant.
std::string Metrics::Render(std::int64_t sessionsOpen) const {
  std::string text;
  text += "# HELP ravo_issued_total Tokens issued by this process.\n";
  text += "# TYPE ravo_issued_total counter\n";
  text += "ravo_issued_total " + std::to_string(issued_.load()) + "\n";
  text += "# HELP ravo_exchange_refused_total Key exchange requests refused by this process.\n";
  text += "# TYPE ravo_exchange_refused_total counter\n";
  text += "ravo_exchange_refused_total " + std::to_string(refused_.load()) + "\n";
  text += "# HELP ravo_verify_total Password checks by this process, by result.\n";
  text += "# TYPE ravo_verify_total counter\n";
  // One line per result, such as ravo_verify_total{result="valid"} 3.
  for (const VerifyResult r : kResults) {
    text += "ravo_verify_total{result=\"" + std::string(ResultWord(r)) + "\"} " +
            std::to_string(verify_[static_cast<std::size_t>(r)].load()) + "\n";
  }
  text += "# HELP ravo_connections_refused_total Connections closed at once by a limit.\n";
  text += "# TYPE ravo_connections_refused_total counter\n";
  text += "ravo_connections_refused_total " + std::to_string(connectionsRefused_.load()) + "\n";
  text += "# HELP ravo_sessions_open Key exchange sessions open in the database.\n";
  text += "# TYPE ravo_sessions_open gauge\n";
  text += "ravo_sessions_open " + std::to_string(sessionsOpen) + "\n";
  return text;
}

void ActivityLog::Issued(std::string_view serial, std::string_view service,
                         std::string_view client) {
  // The counter goes up before the line is written.
  metrics_.CountIssued();
  Line("issue", serial, service, "issued", client);
}

void ActivityLog::IssueRefused(std::string_view service, std::string_view why,
                               std::string_view client) {
  metrics_.CountExchangeRefused();
  // A refusal has no serial, so Field prints "-" there, and the reason goes in the result field.
  Line("issue", "", service, why, client);
}

void ActivityLog::Verified(std::string_view serial, std::string_view service, VerifyResult result,
                           std::string_view client) {
  metrics_.CountVerify(result);
  Line("verify", serial, service, ResultWord(result), client);
}

void ActivityLog::Line(std::string_view event, std::string_view serial, std::string_view service,
                       std::string_view result, std::string_view client) {
  const std::int64_t millis = clock_.UnixMillis();
  // Splits milliseconds into whole seconds and the remainder: 5123 becomes second 5 and
  // millisecond 123.
  const CivilTime t = CivilFromUnix(millis / 1000, static_cast<int>(millis % 1000));
  char stamp[40];
  // year % 10000 keeps the year within four digits, so the stamp always fits its 40 bytes.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year % 10000, t.month,
                t.day, t.hour, t.minute, t.second, t.millisecond);
  // The line is built before taking the lock, so the mutex guards only the write and lines from
  // different threads never interleave.
  const std::string line = std::string(stamp) + ' ' + std::string(event) +
                           " serial=" + Field(serial) + " service=" + Field(service) +
                           " result=" + Field(result) + " client=" + Field(client) + '\n';
  const std::lock_guard lock(mutex_);
  // Flushes each line so it is not held back in the stream's buffer.
  out_ << line << std::flush;
}

}  // namespace ravo::server
