// SPDX-License-Identifier: Apache-2.0
#include "otp/OtpEngine.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "crypto/Secure.h"
#include "crypto/Sha.h"

namespace ravo {
namespace {

bool IsLeapYear(int year) {
  // 2024 and 2000 are leap years, and 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 throws std::out_of_range instead of indexing past the table.
  if (month < 1 || month > 12)
    throw std::out_of_range("month out of range");
  if (month == 2 && IsLeapYear(year))
    return 29;
  return kDays[month - 1];
}

}  // namespace

void SubtractNineHours(CivilTime& time) {
  // Minutes, seconds and the weekday are never touched; only the hour, day, month and year move.
  if (time.hour >= 9) {
    time.hour -= 9;
    return;
  }
  // A reading before 09:00 lands on the previous day, 15 hours later on the clock, so 05:30
  // becomes 20:30.
  time.hour += 15;
  if (time.day >= 2) {
    time.day -= 1;
    return;
  }
  // The year whose February counts is the reading's own: on 1 March it is the month just left.
  const int previousMonth = time.month >= 2 ? time.month - 1 : 12;
  // 2024-03-01 05:30 becomes 2024-02-29 20:30. 2025-01-01 03:00 becomes 2024-12-31 18:00, with its
  // 31 days taken from December.
  time.day = DaysInMonth(time.year, previousMonth);
  if (time.month >= 2) {
    time.month -= 1;
  } else {
    time.year -= 1;
    time.month = 12;
  }
}

std::string FormatOtpTimeOf(CivilTime handsetLocal, CivilTime* shifted) {
  SubtractNineHours(handsetLocal);
  char text[64];
  // A four-digit year gives twelve characters, so 2024-02-29 20:30 becomes "202402292030".
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", handsetLocal.year, handsetLocal.month,
                handsetLocal.day, handsetLocal.hour, handsetLocal.minute);
  if (shifted != nullptr)
    *shifted = handsetLocal;
  return text;
}

Bytes BuildOtpMessage(std::string_view timeText, const std::uint8_t hw[kOtpHwSize], ByteView seed,
                      std::int32_t counter) {
  if (seed.size() != kOtpSeedBytes) {
    throw std::invalid_argument("OTP seed must be 64 bytes");
  }
  // Only the identifier's bytes before its first zero byte take part: the verifying side
  // expects exactly that, zero bytes of a real identifier included.
  std::size_t h = 0;
  // h stops at the first zero byte or at 16. An identifier that starts with zero adds nothing, and
  // one with no zero byte adds all 16 bytes.
  while (h < kOtpHwSize && hw[h] != 0)
    ++h;

  // For h = 16 the message is 57 + 12 + 16 + 64 + 1 = 150 bytes. The time text's length is used as
  // given, not checked.
  Bytes message(kOtpLabel.size() + timeText.size() + h + seed.size() + 1);
  std::uint8_t* at = message.data();
  at = std::copy(kOtpLabel.begin(), kOtpLabel.end(), at);
  at = std::copy(timeText.begin(), timeText.end(), at);
  at = std::copy(hw, hw + h, at);
  at = std::copy(seed.begin(), seed.end(), at);
  *at = static_cast<std::uint8_t>(static_cast<std::uint32_t>(counter) & 0xFF);
  return message;
}

std::string TruncateOtp(const std::uint8_t digest[64]) {
  // The offset is at most 31 + 15 + 7 = 53, so the four bytes read end at index 56, inside the
  // 64-byte digest.
  const unsigned offset = (digest[63] & 0x1Fu) + (digest[62] & 0x0Fu) + (digest[61] & 0x07u);
  // Masking the top bit of the first byte keeps v at or below 0x7FFFFFFF.
  const std::uint32_t v = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                          (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                          (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                          static_cast<std::uint32_t>(digest[offset + 3]);
  char text[16];
  // The last eight decimal digits are kept with zero padding, so v = 1234567 gives "01234567".
  std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(v % 100000000u));
  return text;
}

std::string ComputeOtp(ByteView seed, std::string_view timeText, std::int32_t counter,
                       const std::uint8_t hw[kOtpHwSize]) {
  Bytes message = BuildOtpMessage(timeText, hw, seed, counter);
  std::uint8_t digest[kSha512Size];
  Sha512Digest(message.data(), message.size(), digest);
  // The message holds the seed, so it is cleared right after hashing, and the digest is cleared
  // once the digits are taken.
  Cleanse(message);
  std::string otp = TruncateOtp(digest);
  Cleanse(digest, sizeof digest);
  return otp;
}

std::int32_t NextGenerationCounter(std::string_view lastOtpTime, std::int32_t generationCounter,
                                   std::string_view timeText) {
  // An empty stored time or a different minute restarts the counter at 0. The same minute gives
  // one more, so a stored 3 gives 4.
  if (lastOtpTime.empty() || lastOtpTime != timeText)
    return 0;
  // A damaged record may hold any value. Past the largest counter the next one is 0, whose low
  // byte (the only part hashed) is what +1 would have given.
  if (generationCounter == std::numeric_limits<std::int32_t>::max())
    return 0;
  return generationCounter + 1;
}

std::string OtpEngine::FormatOtpTime(CivilTime* shifted) const {
  return FormatOtpTimeOf(HandsetTime(clock_), shifted);
}

OtpGeneration OtpEngine::GenerateServiceOtp(ByteView seed, std::string_view lastOtpTime,
                                            std::int32_t generationCounter,
                                            const std::uint8_t hw[kOtpHwSize]) const {
  OtpGeneration result;
  // The clock is read only once, so the minute that decides the counter is the same time text that
  // gets hashed.
  result.lastOtpTime = FormatOtpTime(&result.reading);
  result.generationCounter =
      NextGenerationCounter(lastOtpTime, generationCounter, result.lastOtpTime);
  result.otp = ComputeOtp(seed, result.lastOtpTime, result.generationCounter, hw);
  return result;
}

}  // namespace ravo
