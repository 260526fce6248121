// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

namespace ravo {

// A calendar reading. dayOfWeek is 0 for Sunday.
struct CivilTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 4;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch (UTC).
  virtual std::int64_t UnixMillis() = 0;
  // The machine's own local time, for what the user reads (dates on screen, the log).
  virtual CivilTime Local() = 0;
};

// The UTC calendar of a Unix time.
CivilTime CivilFromUnix(std::int64_t seconds, int millisecond = 0);

// The handset's clock runs at UTC+9 whatever the machine's zone, so that the password's time
// text (which subtracts nine hours) is UTC everywhere.
inline constexpr std::int64_t kHandsetUtcOffsetSeconds = 9 * 3600;
CivilTime HandsetTime(Clock& clock);
CivilTime HandsetTimeOf(std::int64_t unixSeconds);

}  // namespace ravo
