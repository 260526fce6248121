// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/Database.h"
#include "server/Vault.h"
#include "server/VerifyResult.h"

namespace ravo::server {

inline constexpr int kVerifyMaxCounter = 9;
inline constexpr int kLockAfterFailures = 10;
inline constexpr int kClockHintMinutes = 10;

struct VerifyOutcome {
  VerifyResult result = VerifyResult::kError;
  // Set for an invalid password the token showed this many minutes off the window.
  std::optional<int> clockOffsetMinutes;
  std::string service;  // the token's service, when known
};

// The serial as stored: the digits, with the dashes and spaces the token shows dropped. Nothing
// when anything else is left or it is not 1 to 19 digits.
std::optional<std::string> NormalizeSerial(std::string_view text);
bool IsPasswordText(std::string_view otp);

// Minutes since the epoch and back to the password's time text (YYYYMMDDhhmm, UTC).
std::int64_t MinuteOfTimeText(std::string_view timeText);
std::string TimeTextOfMinute(std::int64_t minute);

// Checks `otp` against the token at `minute` (and the one before, counters 0 to 9) and records
// the outcome in the same transaction: the last valid (minute, counter) against replays, the
// count of results other than valid, the lock at kLockAfterFailures.
VerifyOutcome VerifyPassword(Database& db, const Vault& vault, std::string_view serial,
                             std::string_view otp, std::int64_t minute);

}  // namespace ravo::server
