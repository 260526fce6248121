// SPDX-License-Identifier: Apache-2.0
#include <sys/time.h>

#include <ctime>

#include "platform/Linux.h"

namespace ravo {
namespace {

class SystemClock : public Clock {
 public:
  // From the kernel's seconds and nanoseconds: the library's clock counts nanoseconds in 64
  // bits, which run out in 2262.
  std::int64_t UnixMillis() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  CivilTime Local() override {
    const std::int64_t ms = UnixMillis();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm {};
    localtime_r(&seconds, &tm);
    CivilTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ms % 1000);
    t.dayOfWeek = tm.tm_wday;
    return t;
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace ravo
