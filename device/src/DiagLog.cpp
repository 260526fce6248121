// SPDX-License-Identifier: Apache-2.0
#include "device/DiagLog.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ravo {
namespace {

constexpr std::size_t kRowBytes = 16;

// Appends the printed value; a failed or empty print adds nothing.
void AppendFormatted(std::string& out, const char* format, int value) {
  char piece[16];
  const int n = std::snprintf(piece, sizeof piece, format, value);
  if (n > 0)
    out.append(piece, static_cast<std::size_t>(n));
}

void AppendRow(std::string& out, std::size_t rowNumber, ByteView row) {
  char head[24];
  // Row numbers print in hex, right-aligned in four places: row 26 gives "[  1A]   ".
  const int n = std::snprintf(head, sizeof head, "[%4zX]   ", rowNumber);
  if (n > 0)
    out.append(head, static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < row.size(); ++i) {
    AppendFormatted(out, "%.2X ", row[i]);
    // After the eighth byte a "-- " separator splits the row into two halves of eight.
    if (i == 7)
      out += "-- ";
  }
  // A short last row gets three spaces per missing byte, so its text column lines up with full
  // rows.
  for (std::size_t i = row.size(); i < kRowBytes; ++i)
    out += "   ";
  out += "  ";
  for (const std::uint8_t b : row) {
    // Only printable ASCII, 0x20 to 0x7E, is shown; every other byte shows as '.'.
    out += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
  }
  out += '\n';
}

}  // namespace

int DiagLogWrite(FileSystem& files, Clock& clock, const std::string& storeDirectory,
                 std::string_view text, ByteView bytes) {
  // The folder switches logging on; it is never created here.
  auto file = files.OpenAppend(storeDirectory + "/log/NEVA.log", 0600);
  if (!file)
    return -1;

  const CivilTime t = clock.Local();
  char header[64];
  const int n = std::snprintf(header, sizeof header, "%04d-%02d-%02d %02d:%02d:%02d:%04d - ",
                              t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  // A failed format leaves the header empty; the text still follows.
  std::string entry(header, n > 0 ? static_cast<std::size_t>(n) : 0);
  entry.append(text.substr(0, text.find('\0')));
  entry += '\n';
  // 40 bytes give rows 0, 1 and 2 holding 16, 16 and 8 bytes; no bytes give no rows.
  for (std::size_t row = 0; row * kRowBytes < bytes.size(); ++row) {
    const std::size_t start = row * kRowBytes;
    AppendRow(entry, row, bytes.subspan(start, std::min(kRowBytes, bytes.size() - start)));
  }
  entry += '\n';

  // One write per entry, so that a failing medium leaves at most one incomplete entry.
  const bool written = file->Write(AsBytes(entry));
  // A failed close is reported like a failed write, even after the write succeeded.
  const bool closed = file->Close();
  if (!written || !closed)
    return -1;
  // The byte count is capped at INT_MAX to fit the int result.
  return bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(bytes.size());
}

}  // namespace ravo
