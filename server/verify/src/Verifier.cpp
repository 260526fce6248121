// SPDX-License-Identifier: Apache-2.0
#include "server/Verifier.h"

#include <algorithm>
#include <cstdio>

#include "crypto/Secure.h"
#include "otp/OtpEngine.h"
#include "platform/Clock.h"
#include "platform/Hex.h"

namespace ravo::server {
namespace {

// Assumes every character is a digit and checks nothing, e.g. "0912" gives 912.
int Number(std::string_view digits) {
  int v = 0;
  for (const char c : digits)
    v = v * 10 + (c - '0');
  return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March so the leap day falls last, in 400-year eras of 146097 days. For
  // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468
  // gives 0.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  // March is day 0 of this year, so January 1 (m=1) gives (153*10+2)/5 = 306.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Match {
  std::int64_t minute;
  int counter;
};

// Strictly later in (minute, counter) order; the very pair last accepted is not after itself, so
// resubmitting it is a replay.
bool After(const Match& m, std::int64_t lastMinute, int lastCounter) {
  return m.minute > lastMinute || (m.minute == lastMinute && m.counter > lastCounter);
}

// Every (minute, counter) in [from, to] at which the token shows `otp`, earliest first. All
// candidates are compared, so the time taken does not tell which one matched.
std::vector<Match> Matches(ByteView seed, const std::uint8_t* hw, std::string_view otp,
                           std::int64_t from, std::int64_t to) {
  std::vector<Match> found;
  // Each minute in the range is tried with counters 0 to kVerifyMaxCounter, so a two-minute window
  // costs 20 computations.
  for (std::int64_t minute = from; minute <= to; ++minute) {
    const std::string time = TimeTextOfMinute(minute);
    for (int counter = 0; counter <= kVerifyMaxCounter; ++counter) {
      std::string expected = ComputeOtp(seed, time, counter, hw);
      // kOtpDigits bytes of `otp` are read, so it must hold at least that many characters.
      if (DigestEqual(expected.data(), otp.data(), kOtpDigits))
        found.push_back({minute, counter});
      Cleanse(expected);
    }
  }
  return found;
}

}  // namespace

std::optional<std::string> NormalizeSerial(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == '-' || c == ' ')
      continue;
    if (c < '0' || c > '9')
      return std::nullopt;
    digits += c;
  }
  // "12-34 5" gives "12345"; "A1", "" and "--" give nothing.
  if (digits.empty() || digits.size() > 19)
    return std::nullopt;
  return digits;
}

bool IsPasswordText(std::string_view otp) {
  return otp.size() == kOtpDigits &&
         std::all_of(otp.begin(), otp.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects 12 digits, YYYYMMDDhhmm; "197001010001" gives minute 1.
std::int64_t MinuteOfTimeText(std::string_view t) {
  const std::int64_t days =
      DaysFromCivil(Number(t.substr(0, 4)), Number(t.substr(4, 2)), Number(t.substr(6, 2)));
  return days * 1440 + Number(t.substr(8, 2)) * 60 + Number(t.substr(10, 2));
}

std::string TimeTextOfMinute(std::int64_t minute) {
  const CivilTime t = CivilFromUnix(minute * 60);
  char text[24];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", t.year % 10000, t.month, t.day, t.hour,
                t.minute);
  return text;
}

VerifyOutcome VerifyPassword(Database& db, const Vault& vault, std::string_view serial,
                             std::string_view otp, std::int64_t minute) {
  VerifyOutcome outcome;
  bool failed = false;
  const bool found = db.UpdateTokenAtomically(
      serial,
      [&](const TokenRow& row) -> std::optional<TokenState> {
        outcome.service = row.service;
        // A locked token is reported before any decryption, and no new state is returned, so its
        // count stays as it is.
        if (row.locked) {
          outcome.result = VerifyResult::kLocked;
          return std::nullopt;
        }
        std::string why;
        const std::optional<Bytes> hw = ParseHexBytes(row.hwInfoHex, kOtpHwSize, &why);
        std::optional<Bytes> seed = vault.Open(row.sealedSeed, SeedContext(row.serial));
        // The seed is wrapped for wiping only further down, so on this path it is cleared here by
        // hand.
        if (!hw || !seed || seed->size() != kOtpSeedBytes) {
          if (seed)
            Cleanse(*seed);
          outcome.result = VerifyResult::kError;
          return std::nullopt;
        }
        Wiped<Bytes> wiped(std::move(*seed));
        TokenState next{row.lastMinute, row.lastCounter, row.failCount, false};
        const std::vector<Match> window = Matches(*wiped, hw->data(), otp, minute - 1, minute);
        // The earliest match after the last accepted one wins. With last (m-1, 3) and matches at
        // (m-1, 3) and (m, 0), (m, 0) is accepted and becomes the new last.
        const auto fresh = std::find_if(window.begin(), window.end(), [&](const Match& m) {
          return After(m, row.lastMinute, row.lastCounter);
        });
        if (fresh != window.end()) {
          outcome.result = VerifyResult::kValid;
          next.lastMinute = fresh->minute;
          next.lastCounter = fresh->counter;
          next.failCount = 0;
          return next;
        }
        // Matches exist but none is later than the last accepted one: a replay, counted as a
        // failure like an invalid password.
        if (!window.empty()) {
          outcome.result = VerifyResult::kReplayed;
        } else {
          outcome.result = VerifyResult::kInvalid;
          // A token whose clock is off shows passwords of another minute: tell how far.
          std::vector<Match> near =
              Matches(*wiped, hw->data(), otp, minute - 1 - kClockHintMinutes, minute - 2);
          const std::vector<Match> ahead =
              Matches(*wiped, hw->data(), otp, minute + 1, minute + kClockHintMinutes);
          near.insert(near.end(), ahead.begin(), ahead.end());
          if (!near.empty()) {
            const auto closest = std::min_element(near.begin(), near.end(), [&](auto& a, auto& b) {
              return std::abs(a.minute - minute) < std::abs(b.minute - minute);
            });
            outcome.clockOffsetMinutes = static_cast<int>(closest->minute - minute);
          }
        }
        next.failCount = row.failCount + 1;
        // Only a valid password resets the count; the tenth failure in a row sets the lock.
        next.locked = next.failCount >= kLockAfterFailures;
        return next;
      },
      &failed);
  // No row was handled: a database failure reports an error, otherwise the serial is unknown.
  if (!found)
    outcome.result = failed ? VerifyResult::kError : VerifyResult::kUnknown;
  return outcome;
}

}  // namespace ravo::server
