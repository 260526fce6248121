// SPDX-License-Identifier: Apache-2.0
#include "server/Activity.h"

#include <cstdio>

namespace ravo::server {
namespace {

// Values come from requests: keep a line one line of printable text, and its fields apart. A
// byte outside printable ASCII (and the backslash, so nothing reads as an escape it is not) is
// written as \xHH.
std::string Field(std::string_view text) {
  // An empty value is shown as "-", so every field keeps a visible value and the space-separated
  // fields stay apart.
  if (text.empty())
    return "-";
  static constexpr char kHex[] = "0123456789abcdef";
  // Longer values are cut: a 100-byte serial shows its first 64 bytes followed by "...". Escaping
  // can still make the shown part up to four times longer.
  constexpr std::size_t kMaxShown = 64;
  std::string out;
  for (const char c : text.substr(0, kMaxShown)) {
    const auto u = static_cast<unsigned char>(c);
    // The space (0x20) is escaped too because spaces separate fields: a space becomes \x20, a
    // newline \x0a, a backslash \x5c.
    if (u <= 0x20 || u >= 0x7F || c == '\\') {
      out += "\\x";
      // High nibble first, then the low one: byte 0x0A gives '0' then 'a'.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  if (text.size() > kMaxShown)
    out += "...";
  return out;
}

// Only kValid logs as info and kError as error; every other result logs as a warning.
LogLevel LevelOf(VerifyResult result) {
  switch (result) {
    case VerifyResult::kValid:
      return LogLevel::kInfo;
    case VerifyResult::kError:
      return LogLevel::kError;
    default:
      return LogLevel::kWarning;
  }
}

// Lists all six results in the order Render prints them; verify_ is indexed by these values, 0 to
// 5.
constexpr VerifyResult kResults[] = {VerifyResult::kValid,    VerifyResult::kInvalid,
                                     VerifyResult::kReplayed, VerifyResult::kLocked,
                                     VerifyResult::kUnknown,  VerifyResult::kError};

}  // namespace

// Each counter is loaded on its own, so a render taken during traffic may read the counters at
// slightly different moments.
std::string Metrics::Render() const {
  std::string text;
  text += "# HELP ravo_issued_total Tokens issued by this process.\n";
  text += "# TYPE ravo_issued_total counter\n";
  text += "ravo_issued_total " + std::to_string(issued_.load()) + "\n";
  text += "# HELP ravo_exchange_refused_total Key exchange requests refused by this process.\n";
  text += "# TYPE ravo_exchange_refused_total counter\n";
  text += "ravo_exchange_refused_total " + std::to_string(refused_.load()) + "\n";
  text += "# HELP ravo_verify_total Password checks by this process, by result.\n";
  text += "# TYPE ravo_verify_total counter\n";
  for (const VerifyResult r : kResults) {
    text += "ravo_verify_total{result=\"" + std::string(ResultWord(r)) + "\"} " +
            std::to_string(verify_[static_cast<std::size_t>(r)].load()) + "\n";
  }
  text += "# HELP ravo_connections_refused_total Connections closed at once by a limit.\n";
  text += "# TYPE ravo_connections_refused_total counter\n";
  text += "ravo_connections_refused_total " + std::to_string(connectionsRefused_.load()) + "\n";
  text += "# HELP ravo_api_key_refused_total Verify API requests with a missing or wrong key.\n";
  text += "# TYPE ravo_api_key_refused_total counter\n";
  text += "ravo_api_key_refused_total " + std::to_string(apiKeysRefused_.load()) + "\n";
  return text;
}

void ActivityLog::Issued(std::string_view serial, std::string_view service,
                         std::string_view client) {
  metrics_.CountIssued();
  Line(LogLevel::kInfo, "issue", serial, service, "issued", client);
}

void ActivityLog::IssueRefused(std::string_view service, std::string_view why,
                               std::string_view client) {
  metrics_.CountExchangeRefused();
  // No serial exists yet for a refused issue, so that field shows as "-".
  Line(LogLevel::kWarning, "issue", "", service, why, client);
}

void ActivityLog::Verified(std::string_view serial, std::string_view service, VerifyResult result,
                           std::string_view client) {
  metrics_.CountVerify(result);
  Line(LevelOf(result), "verify", serial, service, ResultWord(result), client);
}

void ActivityLog::ApiKeyRefused(std::string_view result, std::string_view client) {
  metrics_.CountApiKeyRefused();
  // The result word comes from the caller, and like every field it is escaped.
  Line(LogLevel::kWarning, "api-key", "", "", result, client);
}

void ActivityLog::Notice(LogLevel level, std::string_view text) {
  // The text is written without Field escaping or the length cut, and no metric is counted for it.
  Write(level, std::string(text));
}

void ActivityLog::Line(LogLevel level, std::string_view event, std::string_view serial,
                       std::string_view service, std::string_view result, std::string_view client) {
  const std::int64_t millis = clock_.UnixMillis();
  // Milliseconds are split into seconds and the remainder: 5123 gives 5 s and 123 ms.
  const CivilTime t = CivilFromUnix(millis / 1000, static_cast<int>(millis % 1000));
  char stamp[40];
  // Keeping the year to four digits keeps the stamp a fixed width that fits the buffer.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year % 10000, t.month,
                t.day, t.hour, t.minute, t.second, t.millisecond);
  Write(level, std::string(stamp) + ' ' + std::string(event) + " serial=" + Field(serial) +
                   " service=" + Field(service) + " result=" + Field(result) +
                   " client=" + Field(client));
}

void ActivityLog::Write(LogLevel level, const std::string& text) {
  std::string line;
  // For journald the line starts with the level number, for example "<4>" for a warning.
  if (journal_)
    line = '<' + std::to_string(static_cast<int>(level)) + '>';
  line += text;
  line += '\n';
  // The line is built before the lock is taken, so only the write itself is serialized. The flush
  // sends each line out at once.
  const std::lock_guard lock(mutex_);
  out_ << line << std::flush;
}

}  // namespace ravo::server
