// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace ravo {

// A scratch folder for the program and, beside it, a victim someone wants overwritten: a file
// with its own bytes and mode, and a folder with its own mode and one file inside.
class PlantedLinksTest : public ::testing::Test {
 protected:
  // These modes differ from the 0700 the program gives its own folders, so a chmod made through a
  // planted link shows up in ExpectVictimsUntouched.
  static constexpr unsigned kVictimFileMode = 0644;
  static constexpr unsigned kVictimFolderMode = 0755;
  static constexpr char kVictimBytes[] = "the victim's own bytes\n";

  // base holds three siblings: the 0700 token folder handed to the code under test, the victim
  // file and the victim folder, so a link planted inside dir can point at either victim.
  void SetUp() override {
    base = MakeTempDir();
    dir = base + "/token";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    victim = base + "/victim";
    std::ofstream(victim) << kVictimBytes;
    // The chmod after creation sets the exact mode whatever the umask, which the ofstream's
    // creation would otherwise apply.
    ASSERT_EQ(::chmod(victim.c_str(), kVictimFileMode), 0);
    victimFolder = base + "/victim-folder";
    ASSERT_EQ(::mkdir(victimFolder.c_str(), 0700), 0);
    std::ofstream(victimFolder + "/inside") << "inside";
    // The folder is made 0700 and given its final mode only after "inside" is written, so its mode
    // is exact regardless of the umask.
    ASSERT_EQ(::chmod(victimFolder.c_str(), kVictimFolderMode), 0);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }

  // mkdtemp rewrites the XXXXXX in place, so the returned pattern is the folder's real name;
  // EXPECT is used because ASSERT cannot be used in a function that returns a value.
  static std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravo-link-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
  }

  static void Plant(const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // lstat reports a link's own mode rather than its target's, and the 07777 mask keeps the
  // permission, setuid, setgid and sticky bits while dropping the file type.
  static unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  static bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.insert(e.path().filename().string());
    return names;
  }

  // Bytes, modes and the folder's listing are all checked, so a write, chmod, added file or
  // removal through a link each fails the test.
  void ExpectVictimsUntouched() {
    EXPECT_EQ(Contents(victim), kVictimBytes);
    EXPECT_EQ(ModeOf(victim), kVictimFileMode);
    EXPECT_EQ(ModeOf(victimFolder), kVictimFolderMode);
    EXPECT_EQ(Names(victimFolder), std::set<std::string>{"inside"});
    EXPECT_EQ(Contents(victimFolder + "/inside"), "inside");
  }

  std::string base;
  std::string dir;
  std::string victim;
  std::string victimFolder;
};

}  // namespace ravo
