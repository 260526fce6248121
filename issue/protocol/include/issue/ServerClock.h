// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/Message.h"
#include "platform/Clock.h"

namespace ravo {

// Passwords are made from the handset's clock, so one that runs off makes every password fail
// with no hint. Each reply of the issuing server carries the server's time in its Date header:
// after an exchange the token compares the two and tells the user when they differ.

// Farther apart than this, the user is told.
inline constexpr std::int64_t kClockToleranceSeconds = 30;

// Seconds since the Unix epoch of an HTTP date: the IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT",
// or the obsolete "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Nothing for
// anything else, or for a date that does not exist.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// The value of the header field `name` (any case) in a reply's header block, without the
// surrounding blanks; nothing when the block has no such field.
std::optional<std::string> FindHeaderField(std::string_view header, std::string_view name);

// What the user is told when the handset runs `handsetAheadSeconds` ahead of the server (behind
// when negative); nothing within the tolerance.
std::optional<std::u16string> ClockMessage(const TextTable& texts,
                                           std::int64_t handsetAheadSeconds);

// After an exchange, with the header block of its last reply: an information box when the clock
// and the reply's Date differ by more than the tolerance; nothing without a readable Date.
void CheckServerClock(Clock& clock, MessageBoxes& messages, std::u16string_view header);

}  // namespace ravo
