// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Linux.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

// A folder laid out like /sys/class/net.
class FakeSysfs {
 public:
  // The fake sysfs root is a fresh temporary folder, and the destructor removes it together with
  // everything under it.
  FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "ravo-net-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~FakeSysfs() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // This writes the per-interface files as sysfs lays them out, each text ending in a newline.
  // addr_assign_type is left out when assignType is null, and type defaults to 1.
  void Interface(const std::string& name, int index, const std::string& address,
                 const char* assignType, const char* type = "1") {
    fs::create_directories(root_ / name);
    Put(name, "ifindex", std::to_string(index));
    Put(name, "address", address);
    Put(name, "type", type);
    if (assignType != nullptr)
      Put(name, "addr_assign_type", assignType);
  }
  void Put(const std::string& name, const std::string& file, const std::string& text) {
    std::ofstream(root_ / name / file) << text << "\n";
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// The list comes out ordered by ifindex (lo 1, ifb0 2, wlan0 3, eth0 4). tun0 is dropped for an
// empty address, ib0 for a 20-byte one, and bonding_masters, a plain file, is not listed. Type 772
// marks loopback, and only assign type 0 counts as permanent. Mixed-case hex addresses parse.
TEST(SysfsNetAdaptersTest, ReadsIndexAddressAndKind) {
  FakeSysfs sys;
  sys.Interface("lo", 1, "00:00:00:00:00:00", "0", "772");
  sys.Interface("eth0", 4, "02:fc:00:00:00:01", "0");
  sys.Interface("ifb0", 2, "62:f4:76:a6:b4:7e", "1");
  sys.Interface("wlan0", 3, "AA:bb:CC:dd:EE:ff", nullptr);
  sys.Interface("ib0", 5, "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:9d:95", "0", "32");
  sys.Interface("tun0", 6, "", "0", "65534");
  std::ofstream(fs::path(sys.root()) / "bonding_masters") << "bond0\n";

  auto list = MakeSysfsNetAdapters(sys.root())->List();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 4u) << "tun0 has no address, ib0 no six-byte one";
  const auto& a = *list;
  EXPECT_EQ(a[0].name, "lo");
  EXPECT_TRUE(a[0].loopback);
  EXPECT_EQ(a[1].name, "ifb0");
  EXPECT_EQ(a[1].index, 2);
  EXPECT_FALSE(a[1].permanentAddress);
  EXPECT_FALSE(a[1].loopback);
  EXPECT_EQ(a[2].name, "wlan0");
  EXPECT_FALSE(a[2].permanentAddress) << "unknown assignment is not permanent";
  EXPECT_EQ(a[2].address, (std::array<std::uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(a[3].name, "eth0");
  EXPECT_TRUE(a[3].permanentAddress);
  EXPECT_EQ(a[3].address, (std::array<std::uint8_t, 6>{0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}));
}

TEST(SysfsNetAdaptersTest, MissingFolderMeansNoList) {
  // A missing root gives nullopt, not an empty list.
  EXPECT_FALSE(MakeSysfsNetAdapters("/nonexistent/ravo/net")->List().has_value());
}

// On a real machine the list must come back in strictly increasing index order and include lo
// flagged as loopback.
TEST(SysfsNetAdaptersTest, ThisMachine) {
  if (!fs::exists("/sys/class/net/lo"))
    GTEST_SKIP() << "no sysfs here";
  auto list = MakeLinuxNetAdapters()->List();
  ASSERT_TRUE(list.has_value());
  bool sawLoopback = false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].name == "lo")
      sawLoopback = (*list)[i].loopback;
    if (i > 0) {
      EXPECT_LT((*list)[i - 1].index, (*list)[i].index);
    }
  }
  EXPECT_TRUE(sawLoopback);
}

}  // namespace
}  // namespace ravo
