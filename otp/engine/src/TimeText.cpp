// SPDX-License-Identifier: Apache-2.0
#include "otp/TimeText.h"

#include <algorithm>

#include "platform/CommandLine.h"

namespace ravo {
namespace {

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Folds the digits left to right into a decimal value, so "0159" gives 159. Callers pass at most
// four characters that AllDigits has already checked, so the result stays small and never
// negative.
int Number(std::string_view digits) {
  int v = 0;
  for (const char c : digits)
    v = v * 10 + (c - '0');
  return v;
}

// Month must be 1 to 12, or kDays is read out of range; CheckTimeText tests the month before
// calling this. The leap rule is the Gregorian one: 2000 is a leap year and 1900 is not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool CheckTimeText(std::string_view text, std::string* error) {
  if (text.size() != 12 || !AllDigits(text)) {
    *error = "must be 12 digits YYYYMMDDhhmm, got " + QuotedArgument(text);
    return false;
  }
  const int year = Number(text.substr(0, 4));
  const int month = Number(text.substr(4, 2));
  const int day = Number(text.substr(6, 2));
  const int hour = Number(text.substr(8, 2));
  const int minute = Number(text.substr(10, 2));
  // The short-circuit order matters: DaysInMonth is reached only after the month is known to be 1
  // to 12. Hour and minute can't be negative because every character is a digit. For example,
  // "202302290000" fails because 2023 is not a leap year, so February allows 28 days.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59) {
    *error = "is not a calendar minute: " + QuotedArgument(text);
    return false;
  }
  return true;
}

}  // namespace ravo
