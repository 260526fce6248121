// SPDX-License-Identifier: Apache-2.0
#include "server/HttpDate.h"

#include <cstdio>

#include "platform/Clock.h"

namespace ravo::http {

std::string ImfFixdate(std::int64_t unixMillis) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Floor division: a time before the epoch still names the second it falls in.
  std::int64_t seconds = unixMillis / 1000;
  if (unixMillis % 1000 < 0)
    --seconds;
  const CivilTime t = CivilFromUnix(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.dayOfWeek % 7],
                t.day, kMonths[(t.month + 11) % 12], t.year, t.hour, t.minute, t.second);
  return text;
}

}  // namespace ravo::http
