// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Clock.h"

namespace ravo {

// Hashed in front of every password's inputs; the verifying side uses the same bytes.
inline constexpr std::string_view kOtpLabel =
    "Udbmnjquc MIXMIIYZYMYJFGO ZOPR1 CCDRvkkvpmrad Computation";
static_assert(kOtpLabel.size() == 57);

inline constexpr std::size_t kOtpHwSize = 16;        // the hardware identifier's bytes
inline constexpr std::size_t kOtpSeedBytes = 64;     // the service's seed
inline constexpr std::size_t kOtpTimeTextSize = 12;  // YYYYMMDDhhmm
inline constexpr std::size_t kOtpDigits = 8;

// Moves a reading back by nine hours across day, month and year boundaries. The day of the week
// is deliberately left alone: nothing downstream reads it.
void SubtractNineHours(CivilTime& time);

// The time text of a handset reading: the reading minus nine hours as "%02d" of year, month, day,
// hour and minute. `shifted`, when given, receives the shifted reading (second as read).
std::string FormatOtpTimeOf(CivilTime handsetLocal, CivilTime* shifted = nullptr);

// Label, time text, the hardware identifier's bytes before its first zero byte, the seed and the
// counter's low byte, back to back. The result holds the seed: clear it after use. A seed of
// any length other than 64 bytes is a caller's fault and throws std::invalid_argument.
Bytes BuildOtpMessage(std::string_view timeText, const std::uint8_t hw[kOtpHwSize], ByteView seed,
                      std::int32_t counter);

// Dynamic truncation of a SHA-512 digest to eight digits, leading zeros kept.
std::string TruncateOtp(const std::uint8_t digest[64]);

std::string ComputeOtp(ByteView seed, std::string_view timeText, std::int32_t counter,
                       const std::uint8_t hw[kOtpHwSize]);

// The counter for a generation at `timeText`, given the service's stored state: one more than
// the stored counter within the same minute, else 0.
std::int32_t NextGenerationCounter(std::string_view lastOtpTime, std::int32_t generationCounter,
                                   std::string_view timeText);

struct OtpGeneration {
  std::string otp;
  CivilTime reading;  // shifted; the display's countdown uses its second
  std::string lastOtpTime;
  std::int32_t generationCounter = 0;
};

class OtpEngine {
 public:
  explicit OtpEngine(Clock& clock) : clock_(clock) {}

  // The handset clock runs at UTC+9 whatever the machine's zone, so the text is UTC.
  std::string FormatOtpTime(CivilTime* shifted = nullptr) const;

  // One password for a service whose stored state is (lastOtpTime, generationCounter); the
  // caller stores the returned lastOtpTime and generationCounter back into the service.
  OtpGeneration GenerateServiceOtp(ByteView seed, std::string_view lastOtpTime,
                                   std::int32_t generationCounter,
                                   const std::uint8_t hw[kOtpHwSize]) const;

 private:
  Clock& clock_;
};

}  // namespace ravo
