// SPDX-License-Identifier: Apache-2.0
#include "issue/ServerClock.h"

#include <array>
#include <cstdio>

#include "platform/Codepage.h"

namespace ravo {
namespace {

// Names are matched case-sensitively, and their position gives the month (0 for Jan) or the
// weekday.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromDate(int year, int month, int day) {
  // January and February count as the last months of the previous year, so a leap day falls at the
  // end of the counted year. Example: 1994-11-06 gives era 4, yoe 394, doy 250 and doe 144155,
  // then 584388 + 144155 - 719468 = 9075 days.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// month must be 1 to 12. 1900 is no leap year and 2000 is, so 29 Feb 1900 is refused by Seconds.
int DaysInMonth(int year, int month) {
  static constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kLength[month - 1];
}

// Reads the text from left to right; every step fails once one has failed.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // True only when no step failed and the whole text was used, so trailing text fails a format.
  bool Ok() const { return ok_ && at_ == text_.size(); }

  void Literal(std::string_view expected) {
    if (ok_ && text_.substr(at_, expected.size()) == expected)
      at_ += expected.size();
    else
      ok_ = false;
  }
  // Exactly `digits` digits; with `padded`, a leading space may stand for a zero (asctime's day).
  int Number(std::size_t digits, bool padded = false) {
    // A position past the end reads as NUL and fails. With padded, " 6" gives 6 and still consumes
    // two characters.
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = at_ + i < text_.size() ? text_[at_ + i] : '\0';
      if (padded && i == 0 && c == ' ')
        continue;
      if (c < '0' || c > '9') {
        ok_ = false;
        return 0;
      }
      value = value * 10 + (c - '0');
    }
    // The position moves only when all the digits were read.
    if (ok_)
      at_ += digits;
    return value;
  }
  // One of `names`, by its position; -1 when none is there.
  template <std::size_t N>
  int Name(const std::array<std::string_view, N>& names) {
    // The first name found at the position wins, and the loop never starts once a step has failed.
    // "Sun" also begins "Sunday", so the IMF reader takes it and then fails on the comma, leaving
    // the RFC 850 reader to try.
    for (std::size_t i = 0; i < N && ok_; ++i) {
      if (text_.substr(at_, names[i].size()) == names[i]) {
        at_ += names[i].size();
        return static_cast<int>(i);
      }
    }
    ok_ = false;
    return -1;
  }
  // "hh:mm:ss" as seconds of the day.
  int Time() {
    const int h = Number(2);
    Literal(":");
    const int m = Number(2);
    Literal(":");
    const int s = Number(2);
    // A second of 60 is allowed for a leap second, so "23:59:60" gives 86400 and lands on the next
    // midnight.
    if (h > 23 || m > 59 || s > 60)
      ok_ = false;
    return h * 3600 + m * 60 + s;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// month is 0 only when Name failed. day is checked against the real length of that month and year.
std::optional<std::int64_t> Seconds(bool ok, int year, int month, int day, int time) {
  if (!ok || month < 1 || day < 1 || day > DaysInMonth(year, month))
    return std::nullopt;
  return DaysFromDate(year, month, day) * 86400 + time;
}

}  // namespace

// The formats are tried in turn, each with a fresh reader, and the first that reads the whole text
// decides. "Sun, 06 Nov 1994 08:49:37 GMT" gives 9075 * 86400 + 31777 = 784111777. The weekday is
// read but never compared with the date.
std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
  {
    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    Reader r(text);
    r.Name(kDays);
    r.Literal(", ");
    const int day = r.Number(2);
    r.Literal(" ");
    const int month = r.Name(kMonths) + 1;
    r.Literal(" ");
    const int year = r.Number(4);
    r.Literal(" ");
    const int time = r.Time();
    r.Literal(" GMT");
    if (r.Ok())
      return Seconds(true, year, month, day, time);
  }
  {
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT; a two-digit year is taken within 1970 to 2069.
    Reader r(text);
    r.Name(kLongDays);
    r.Literal(", ");
    const int day = r.Number(2);
    r.Literal("-");
    const int month = r.Name(kMonths) + 1;
    r.Literal("-");
    const int yy = r.Number(2);
    r.Literal(" ");
    const int time = r.Time();
    r.Literal(" GMT");
    if (r.Ok())
      return Seconds(true, yy < 70 ? 2000 + yy : 1900 + yy, month, day, time);
  }
  {
    // asctime: Sun Nov  6 08:49:37 1994
    Reader r(text);
    r.Name(kDays);
    r.Literal(" ");
    const int month = r.Name(kMonths) + 1;
    r.Literal(" ");
    const int day = r.Number(2, true);
    r.Literal(" ");
    const int time = r.Time();
    r.Literal(" ");
    const int year = r.Number(4);
    if (r.Ok())
      return Seconds(true, year, month, day, time);
  }
  return std::nullopt;
}

std::optional<std::string> FindHeaderField(std::string_view header, std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // The status line is no field; each later line is "name: value".
  std::size_t start = header.find('\n');
  while (start != std::string_view::npos && start + 1 < header.size()) {
    ++start;
    const std::size_t end = header.find('\n', start);
    std::string_view line = header.substr(start, end == std::string_view::npos ? end : end - start);
    start = end;
    const std::size_t colon = line.find(':');
    // The colon must sit exactly where the name ends, so "X-Date:" never matches "Date" and a line
    // without a colon is skipped. The name comparison ignores ASCII case.
    if (colon != name.size())
      continue;
    bool same = true;
    for (std::size_t i = 0; i < colon && same; ++i)
      same = lower(line[i]) == lower(name[i]);
    if (!same)
      continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    // The CR left from a CRLF line end is trimmed with the trailing blanks.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::u16string> ClockMessage(const TextTable& texts,
                                           std::int64_t handsetAheadSeconds) {
  // Exactly 30 seconds apart is still within tolerance. 125 seconds gives 2 minutes and 5 seconds
  // to the text.
  const std::int64_t apart = handsetAheadSeconds < 0 ? -handsetAheadSeconds : handsetAheadSeconds;
  if (apart <= kClockToleranceSeconds)
    return std::nullopt;
  const std::u16string difference =
      texts.Format(TextId::kClockApart, {NumberText(apart / 60), NumberText(apart % 60)});
  return texts.Format(
      handsetAheadSeconds > 0 ? TextId::kClockAheadMessage : TextId::kClockBehindMessage,
      {difference});
}

void CheckServerClock(Clock& clock, MessageBoxes& messages, std::u16string_view header) {
  // The wide header is turned into UTF-8 so the narrow search and parser can read it.
  const std::optional<std::string> field = FindHeaderField(Utf8FromWide(header), "Date");
  if (!field)
    return;
  const std::optional<std::int64_t> server = ParseHttpDate(*field);
  if (!server)
    return;
  // The server's Date is cut to the second; so is the handset's reading.
  const std::int64_t millis = clock.UnixMillis();
  // This is floor division: -1500 ms gives (-1500 - 999) / 1000 = -2, not the -1 that truncation
  // gives, so both clocks are cut the same way.
  const std::int64_t handset = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
  // A positive difference means the handset runs ahead of the server.
  if (const auto text = ClockMessage(messages.Texts(), handset - *server))
    messages.MessageBox(*text, MsgButtons::kOk, MsgIcon::kInformation);
}

}  // namespace ravo
