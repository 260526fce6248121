// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace ravo {

// A clock that stands still until told otherwise. Local time is UTC shifted by a fixed offset.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::int64_t unixMillis = 1'700'000'000'000, int localOffsetSeconds = 0)
      : millis_(unixMillis), offset_(localOffsetSeconds) {}

  std::int64_t UnixMillis() override { return millis_; }
  CivilTime Local() override {
    std::int64_t seconds = millis_ / 1000;
    int ms = static_cast<int>(millis_ % 1000);
    if (ms < 0) {
      ms += 1000;
      --seconds;
    }
    return CivilFromUnix(seconds + offset_, ms);
  }

  void SetUnixMillis(std::int64_t millis) { millis_ = millis; }
  void Advance(std::int64_t millis) { millis_ += millis; }
  void SetLocalOffset(int seconds) { offset_ = seconds; }

 private:
  std::int64_t millis_;
  int offset_;
};

}  // namespace ravo
