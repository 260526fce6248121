// SPDX-License-Identifier: Apache-2.0
#include "device/HwInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "crypto/Sha.h"

namespace ravo {
namespace {

using Address = std::array<std::uint8_t, 6>;
// The address of the fixture's eth0, the adapter HwInfo should pick over the loopback one.
constexpr Address kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr char kStore[] = "/app/res";
// The store directory's birth time in seconds; HwInfoText renders it as local time nine hours
// ahead of UTC.
constexpr std::int64_t kCreated = 1'700'000'000;

// Builds an adapter named "if" plus its index, so each case differs only in index, address,
// permanence and loopback.
NetAdapter Adapter(int index, Address address, bool permanent, bool loopback = false) {
  NetAdapter a;
  a.index = index;
  a.name = "if" + std::to_string(index);
  a.address = address;
  a.permanentAddress = permanent;
  a.loopback = loopback;
  return a;
}

// The cases give the rules: a loopback adapter is never picked; a permanent non-zero address wins,
// lowest index first whatever the list order; failing that, the lowest-index non-zero address
// wins; a zero address never counts.
TEST(FirstAdapterTest, Choice) {
  const Address zero{};
  const Address a{2, 0, 0, 0, 0, 2};
  const Address b{2, 0, 0, 0, 0, 3};
  const Address c{2, 0, 0, 0, 0, 4};
  struct Case {
    const char* name;
    std::vector<NetAdapter> adapters;
    std::optional<int> index;
  };
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"loopback only", {Adapter(1, zero, true, true)}, std::nullopt},
      {"permanent beats a lower-index random address",
       {Adapter(1, zero, true, true), Adapter(2, a, false), Adapter(5, b, true)},
       5},
      {"lowest index among permanent ones, whatever the order",
       {Adapter(7, a, true), Adapter(3, b, true), Adapter(4, c, true)},
       3},
      {"no permanent one: lowest-index non-zero address",
       {Adapter(4, a, false), Adapter(2, zero, false), Adapter(3, b, false)},
       3},
      {"a permanent zero address identifies nothing",
       {Adapter(2, zero, true), Adapter(6, c, false)},
       6},
      {"loopback with a real address is still loopback", {Adapter(1, a, true, true)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = FirstAdapter(c.adapters);
    ASSERT_EQ(chosen.has_value(), c.index.has_value());
    if (chosen) {
      EXPECT_EQ(chosen->index, *c.index);
    }
  }
}

// The text is a fixed prefix, the address as upper-case hex pairs joined by dashes, then the time
// as fourteen digits at UTC+9.
TEST(HwInfoTextTest, AddressAndHandsetTime) {
  EXPECT_EQ(HwInfoText(kMac, kCreated),
            "Zudivuvud NEVA HWINFO Create00-1A-2B-3C-4D-5E20231115071320");
  // 2026-12-31 15:00:00 UTC is already New Year at UTC+9.
  EXPECT_EQ(HwInfoText({0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03}, 1'798'729'200),
            "Zudivuvud NEVA HWINFO CreateAB-CD-EF-01-02-0320270101000000");
}

// Searches texts whose digest gives the wanted offset, to see both ends of the window.
TEST(HwInfoTextTest, OffsetComesFromTheLastTwoDigestBytes) {
  // The offset is (d[62] & 0x1F) + (d[63] & 0x0F), so it runs from 0 to 31 + 15 = 46; these are
  // its two ends.
  for (const std::size_t wanted : {std::size_t{0}, std::size_t{46}}) {
    SCOPED_TRACE(wanted);
    bool found = false;
    // Probes are hashed until one gives the wanted offset; the bound keeps a miss from looping
    // forever, and a miss fails the test through `found`.
    for (int i = 0; i < 200000 && !found; ++i) {
      const std::string text = "probe " + std::to_string(i);
      std::uint8_t d[kSha512Size];
      Sha512Digest(text.data(), text.size(), d);
      if (static_cast<std::size_t>((d[62] & 0x1F) + (d[63] & 0x0F)) != wanted)
        continue;
      found = true;
      std::uint8_t out[kHwInfoSize];
      HwInfoFromText(text, out);
      // The value must be kHwInfoSize bytes of the SHA-512 digest starting at that offset.
      EXPECT_EQ(0, std::memcmp(out, d + wanted, kHwInfoSize)) << text;
    }
    EXPECT_TRUE(found);
  }
}

class HwInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A loopback "lo" at index 1 and eth0 at index 2 with kMac; only eth0 can be chosen.
    adapters.Add(1, "lo", {}, true, true).Add(2, "eth0", kMac);
    files.AddDirectory(kStore);
    files.SetBirthTime(kStore, kCreated);
  }

  // Returns 0 on success; the failure codes are the cases of FailuresLeaveTheOutputUntouched.
  int Compute(std::uint8_t out[kHwInfoSize]) { return HwInfo(files, adapters, clock, kStore, out); }

  Bytes Value() {
    std::uint8_t out[kHwInfoSize] = {};
    EXPECT_EQ(Compute(out), 0);
    return Bytes(out, out + kHwInfoSize);
  }

  FakeFileSystem files;
  FakeNetAdapters adapters;
  FixedClock clock;
};

// -1 is for adapters, -2 for a store whose creation time cannot be found, -3 for a path that is
// not a directory; every case must leave the output as it was.
TEST_F(HwInfoTest, FailuresLeaveTheOutputUntouched) {
  struct Case {
    const char* name;
    void (*breakIt)(FakeFileSystem&, FakeNetAdapters&);
    int expected;
  };
  const Case cases[] = {
      {"no adapter list", [](FakeFileSystem&, FakeNetAdapters& a) { a.Unavailable(); }, -1},
      {"no usable adapter",
       [](FakeFileSystem&, FakeNetAdapters& a) {
         a.Clear();
         a.Add(1, "lo", {}, true, true);
       },
       -1},
      {"no store directory", [](FakeFileSystem&, FakeNetAdapters&) {}, -2},
      {"no birth time and no marker",
       [](FakeFileSystem& f, FakeNetAdapters&) { f.SetReportsBirthTime(false); }, -2},
      {"a plain file",
       [](FakeFileSystem& f, FakeNetAdapters&) { f.AddFile("/app/plain", Bytes{1}); }, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem f;
    FakeNetAdapters a;
    a.Add(2, "eth0", kMac);
    // The case is picked out by its name, so its store directory is never added.
    if (std::string(c.name) != "no store directory")
      f.AddDirectory(kStore);
    c.breakIt(f, a);
    std::uint8_t out[kHwInfoSize];
    // Filled with 0xAA so that any byte written on failure shows up in the comparison.
    std::memset(out, 0xAA, sizeof out);
    // Only the -3 case points at the plain file made by its breakIt.
    const std::string path = c.expected == -3 ? "/app/plain" : kStore;
    EXPECT_EQ(HwInfo(f, a, clock, path, out), c.expected);
    EXPECT_EQ(Bytes(out, out + kHwInfoSize), Bytes(kHwInfoSize, 0xAA));
  }
}

TEST_F(HwInfoTest, AVolumeCountsAsADirectory) {
  // "/mnt" is a file here, yet marked as a volume it is accepted as the store.
  files.AddFile("/mnt", Bytes{});
  files.SetVolume("/mnt");
  std::uint8_t out[kHwInfoSize];
  EXPECT_EQ(HwInfo(files, adapters, clock, "/mnt", out), 0);
}

TEST_F(HwInfoTest, DependsOnAddressAndCreationTimeOnly) {
  const Bytes first = Value();
  EXPECT_EQ(Value(), first);
  // A day in milliseconds.
  clock.Advance(86'400'000);
  EXPECT_EQ(Value(), first) << "the clock plays no part";

  files.SetBirthTime(kStore, kCreated + 1);
  const Bytes later = Value();
  EXPECT_NE(later, first);
  files.SetBirthTime(kStore, kCreated);

  // Not permanent, so it loses to eth0 despite index 0.
  adapters.Add(0, "veth0", {0x06, 1, 2, 3, 4, 5}, /*permanent=*/false);
  EXPECT_EQ(Value(), first) << "a virtual interface with a lower index changes nothing";
  // A permanent address at index 1 beats eth0 at index 2, so the value changes.
  adapters.Add(1, "eth9", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F});
  EXPECT_NE(Value(), first);
}

TEST_F(HwInfoTest, WithoutBirthTimesTheMarkerStandsIn) {
  files.SetReportsBirthTime(false);
  // With no birth times reported, the marker file's modification time gives the creation time.
  files.AddFile(std::string(kStore) + "/" + kCreationMarkerName, Bytes{});
  files.SetModifyTime(std::string(kStore) + "/" + kCreationMarkerName, kCreated);
  const Bytes before = Value();

  // Store writes move the directory's own modification time; the value must not move.
  auto f = files.CreateTruncate(std::string(kStore) + "/RAVOKFILE.RVK", 0600);
  ASSERT_TRUE(f && f->Write(Bytes(4, 0)) && f->Close());
  files.Remove(std::string(kStore) + "/RAVOKFILE.RVK");
  EXPECT_EQ(Value(), before);

  files.SetReportsBirthTime(true);
  // Both times are kCreated, so switching birth times back on leaves the value the same.
  EXPECT_EQ(Value(), before) << "the marker time and the birth time are the same here";
}

TEST_F(HwInfoTest, EachComputationIsLogged) {
  // Logging needs this folder, as the DiagLog tests show.
  files.AddDirectory(std::string(kStore) + "/log");
  const Bytes value = Value();
  const auto log = files.Contents(std::string(kStore) + "/log/NEVA.log");
  ASSERT_TRUE(log.has_value());
  const std::string text(log->begin(), log->end());
  EXPECT_NE(text.find(" - HwInfo\n[   0]   "), std::string::npos) << text;
  char first[8];
  // Two hex pairs and their spaces take six characters plus the terminator, which fits in eight.
  std::snprintf(first, sizeof first, "%02X %02X ", value[0], value[1]);
  EXPECT_NE(text.find(std::string("[   0]   ") + first), std::string::npos) << text;

  Value();
  // A second computation appends another entry rather than replacing the file.
  EXPECT_GT(files.Contents(std::string(kStore) + "/log/NEVA.log")->size(), log->size());
}

}  // namespace
}  // namespace ravo
