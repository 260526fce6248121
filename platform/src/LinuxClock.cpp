// SPDX-License-Identifier: Apache-2.0
#include <sys/time.h>

#include <chrono>
#include <ctime>

#include "platform/Linux.h"

namespace ravo {
namespace {

class SystemClock : public Clock {
 public:
  std::int64_t UnixMillis() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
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
