// SPDX-License-Identifier: Apache-2.0
#include "device/DiagLog.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeFileSystem.h"
#include "FixedClock.h"

namespace ravo {
namespace {

// The store root handed to DiagLogWrite; the log file it writes sits in that root's log folder, as
// kLog shows.
constexpr char kStore[] = "/app/res";
constexpr char kLog[] = "/app/res/log/NEVA.log";

class DiagLogTest : public ::testing::Test {
 protected:
  // Every test but the first needs this folder: DiagLogWrite does not create it, as
  // WithoutTheLogFolderNothingIsWritten shows.
  void SetUp() override { files.AddDirectory("/app/res/log"); }

  // A missing log file reads as an empty string, so a test cannot tell an absent file from an
  // empty one through this helper.
  std::string Log() {
    const auto bytes = files.Contents(kLog);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  FakeFileSystem files;
  // 2026-12-06 12:05:28.123 UTC, read as local time nine hours ahead.
  FixedClock clock{1'796'558'728'123, 9 * 3600};
};

// Bytes first, first+1, … cut to eight bits; with the default 0x41 sixteen bytes read
// "ABCDEFGHIJKLMNOP" in the text column.
Bytes Counting(std::size_t n, std::uint8_t first = 0x41) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

TEST_F(DiagLogTest, WithoutTheLogFolderNothingIsWritten) {
  FakeFileSystem bare;
  bare.AddDirectory(kStore);
  // The failure gives -1, and the listing proves no folder or file was made under the store root.
  EXPECT_EQ(DiagLogWrite(bare, clock, kStore, "HwInfo", Counting(16)), -1);
  EXPECT_EQ(bare.List(kStore), std::vector<std::string>{});
}

TEST_F(DiagLogTest, EntryLayouts) {
  // Twenty bytes give one full row of sixteen and a row of four; among them are 0x20 and 0x7E,
  // which print as themselves, and 0x00, 0x1F, 0x7F, 0x80, 0xC8, 0x0A and 0xFF, which each show as
  // a dot.
  const Bytes mixed = {0x41, 0x7F, 0xC8, 0x00, 0x20, 0x7E, 0x1F, 0x80, 0x30, 0x31,
                       0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x0A, 0x61, 0xFF, 0x5A};
  struct Case {
    const char* name;
    Bytes bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"no bytes", {}, "2026-12-06 21:05:28:0123 - HwInfo\n\n"},
      {"one full row", Counting(16),
       "2026-12-06 21:05:28:0123 - HwInfo\n"
       "[   0]   41 42 43 44 45 46 47 48 -- 49 4A 4B 4C 4D 4E 4F 50   ABCDEFGHIJKLMNOP\n"
       "\n"},
      {"twenty bytes, non-printing ones as dots", mixed,
       "2026-12-06 21:05:28:0123 - HwInfo\n"
       "[   0]   41 7F C8 00 20 7E 1F 80 -- 30 31 32 33 34 35 36 37   A... ~..01234567\n"
       "[   1]   0A 61 FF 5A                                       .a.Z\n"
       "\n"},
      {"eight bytes keep the separator", Counting(8, 0x30),
       "2026-12-06 21:05:28:0123 - HwInfo\n"
       "[   0]   30 31 32 33 34 35 36 37 --                           01234567\n"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries append, so the file is removed first to leave each case with only its own entry.
    files.Remove(kLog);
    // On success the result is the number of bytes logged, zero for an empty entry.
    EXPECT_EQ(DiagLogWrite(files, clock, kStore, "HwInfo", c.bytes),
              static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Log(), c.expected);
  }
}

TEST_F(DiagLogTest, RowNumbersAreHexadecimalRowsNotOffsets) {
  // 16 * 17 + 1 = 273 bytes fill rows 0 to 0x10 and put one byte in row 0x11, so no row 0x12 may
  // appear.
  ASSERT_EQ(DiagLogWrite(files, clock, kStore, "big", Bytes(16 * 17 + 1, 0x2E)), 16 * 17 + 1);
  const std::string log = Log();
  EXPECT_NE(log.find("\n[   F]   "), std::string::npos);
  EXPECT_NE(log.find("\n[  10]   "), std::string::npos);
  EXPECT_NE(log.find("\n[  11]   2E   "), std::string::npos);
  EXPECT_EQ(log.find("[  12]"), std::string::npos);
}

TEST_F(DiagLogTest, EntriesAccumulate) {
  ASSERT_EQ(DiagLogWrite(files, clock, kStore, "first", {}), 0);
  // 1'001 ms moves 28.123 to 29.124: both the second and the four-digit millisecond field step by
  // one.
  clock.Advance(1'001);
  ASSERT_EQ(DiagLogWrite(files, clock, kStore, "second", Counting(1)), 1);
  EXPECT_EQ(Log(),
            "2026-12-06 21:05:28:0123 - first\n\n"
            "2026-12-06 21:05:29:0124 - second\n"
            "[   0]   41                                                A\n\n");
}

TEST_F(DiagLogTest, AFailingWriteIsReported) {
  // The first write failing gives -1; then a read-only log file gives -1 as well.
  files.FailNth(FakeFileSystem::Op::kWrite, 1);
  EXPECT_EQ(DiagLogWrite(files, clock, kStore, "HwInfo", Counting(16)), -1);
  files.SetReadOnly(kLog);
  EXPECT_EQ(DiagLogWrite(files, clock, kStore, "HwInfo", Counting(16)), -1);
}

}  // namespace
}  // namespace ravo
