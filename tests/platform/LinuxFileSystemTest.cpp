// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Linux.h"

namespace ravo {
namespace {

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class LinuxFileSystemTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in pattern's own buffer with a fresh private folder name. TearDown
  // removes the folder using an error_code, so a failed cleanup never fails a test.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravo-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // This keeps the permission, setuid, setgid and sticky bits and drops the file type, so modes
    // compare directly with 0600.
    return st.st_mode & 07777;
  }

  std::unique_ptr<FileSystem> fs = MakeLinuxFileSystem();
  std::string dir;
};

// A missing file is not readable, and reading it gives nullopt. ReadFile's limit is inclusive: the
// 11-byte file reads with a limit of 11 and gives nullopt at 10. CreateTruncate followed by Close
// leaves a file that reads as empty Bytes, not nullopt.
TEST_F(LinuxFileSystemTest, WriteReadAppend) {
  const std::string path = dir + "/f";
  EXPECT_FALSE(fs->CanOpenForRead(path));
  EXPECT_FALSE(fs->ReadFile(path, 100).has_value());
  {
    auto f = fs->CreateTruncate(path, 0600);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Write(Text("hello ")));
    EXPECT_TRUE(f->Sync());
    EXPECT_TRUE(f->Close());
  }
  {
    auto f = fs->OpenAppend(path, 0600);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Write(Text("world")));
    EXPECT_TRUE(f->Close());
  }
  EXPECT_TRUE(fs->CanOpenForRead(path));
  EXPECT_EQ(fs->ReadFile(path, 100), Text("hello world"));
  EXPECT_EQ(fs->ReadFile(path, 11), Text("hello world")) << "exactly the limit";
  EXPECT_FALSE(fs->ReadFile(path, 10).has_value()) << "over the limit";
  {
    auto f = fs->CreateTruncate(path, 0600);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Close());
  }
  EXPECT_EQ(fs->ReadFile(path, 100), Bytes{});
}

TEST_F(LinuxFileSystemTest, ReadsLargeFilesWholeAndKeepsTheLimitExact) {
  // The sizes sit just below, at and just above 4096, plus one a little over 1 MiB.
  for (const std::size_t size :
       {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{(1u << 20) + 3}}) {
    SCOPED_TRACE(size);
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i)
      content[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
    const std::string path = dir + "/big";
    {
      auto f = fs->CreateTruncate(path, 0600);
      ASSERT_TRUE(f);
      ASSERT_TRUE(f->Write(content));
      ASSERT_TRUE(f->Close());
    }
    EXPECT_EQ(fs->ReadFile(path, size + 100), content);
    EXPECT_EQ(fs->ReadFile(path, size), content) << "exactly the limit";
    EXPECT_FALSE(fs->ReadFile(path, size - 1).has_value()) << "one byte over the limit";
  }
  // A file whose status gives no size (the kernel's own files) is still read to its end.
  const std::optional<Bytes> stat = fs->ReadFile("/proc/self/stat", 1u << 16);
  ASSERT_TRUE(stat.has_value());
  // A last byte of newline shows the read went on to the file's end.
  EXPECT_GT(stat->size(), 20u);
  EXPECT_EQ(stat->back(), '\n');
}

TEST_F(LinuxFileSystemTest, AppendNeverCreatesFolders) {
  // Appending in a folder that does not exist fails and leaves no folder behind.
  EXPECT_EQ(fs->OpenAppend(dir + "/log/NEVA.log", 0600), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir + "/log"));
}

TEST_F(LinuxFileSystemTest, OnlyRegularFilesAreReadableFiles) {
  // A folder is neither readable as a file nor something CreateTruncate can open.
  EXPECT_FALSE(fs->CanOpenForRead(dir));
  EXPECT_FALSE(fs->ReadFile(dir, 100).has_value());
  EXPECT_EQ(fs->CreateTruncate(dir, 0600), nullptr);
  // A FIFO with no writer would block an ordinary open for good.
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // If this check opened the FIFO in the ordinary way, the test would hang here instead of
  // failing.
  EXPECT_FALSE(fs->CanOpenForRead(fifo));
  EXPECT_FALSE(fs->ReadFile(fifo, 100).has_value());
}

TEST_F(LinuxFileSystemTest, RemoveAndRename) {
  EXPECT_TRUE(fs->Remove(dir + "/missing")) << "a missing file is no failure";
  ASSERT_TRUE(fs->CreateDirectory(dir + "/sub", 0700));
  EXPECT_FALSE(fs->Remove(dir + "/sub")) << "not a file";
  std::ofstream(dir + "/a") << "A";
  std::ofstream(dir + "/b") << "B";
  // Rename replaces an existing target, so b now holds A, and renaming the now-missing a fails.
  EXPECT_TRUE(fs->Rename(dir + "/a", dir + "/b"));
  EXPECT_EQ(fs->ReadFile(dir + "/b", 10), Text("A"));
  EXPECT_FALSE(fs->Rename(dir + "/a", dir + "/c"));
  EXPECT_TRUE(fs->SyncDirectory(dir));
  // SyncDirectory fails on a folder that does not exist.
  EXPECT_FALSE(fs->SyncDirectory(dir + "/none"));
}

TEST_F(LinuxFileSystemTest, CreateDirectory) {
  EXPECT_TRUE(fs->CreateDirectory(dir + "/d", 0700));
  EXPECT_TRUE(fs->CreateDirectory(dir + "/d", 0700)) << "an existing one is fine";
  EXPECT_FALSE(fs->CreateDirectory(dir + "/x/y", 0700)) << "no parents";
  std::ofstream(dir + "/file") << "x";
  EXPECT_FALSE(fs->CreateDirectory(dir + "/file", 0700)) << "a file is in the way";
}

TEST_F(LinuxFileSystemTest, NewFilesGetTheModeAndOldFilesLoseExtraRights) {
  // umask is cleared so that the modes seen come from the file system layer alone. Existing files
  // with wider rights are narrowed to 0600 both by CreateTruncate and by OpenAppend. The umask is
  // restored before the checks.
  const mode_t old = ::umask(0);
  {
    auto f = fs->CreateTruncate(dir + "/new", 0600);
    ASSERT_TRUE(f && f->Close());
  }
  std::ofstream(dir + "/shared") << "x";
  ::chmod((dir + "/shared").c_str(), 0664);
  {
    auto f = fs->CreateTruncate(dir + "/shared", 0600);
    ASSERT_TRUE(f && f->Close());
  }
  std::ofstream(dir + "/appended") << "x";
  ::chmod((dir + "/appended").c_str(), 0644);
  {
    auto f = fs->OpenAppend(dir + "/appended", 0600);
    ASSERT_TRUE(f && f->Close());
  }
  ASSERT_TRUE(fs->CreateDirectory(dir + "/private", 0700));
  ::umask(old);
  EXPECT_EQ(ModeOf(dir + "/new"), 0600u);
  EXPECT_EQ(ModeOf(dir + "/shared"), 0600u);
  EXPECT_EQ(ModeOf(dir + "/appended"), 0600u);
  EXPECT_EQ(ModeOf(dir + "/private"), 0700u);
}

TEST_F(LinuxFileSystemTest, Status) {
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(fs->CreateDirectory(dir + "/d", 0700));
  const auto d = fs->Status(dir + "/d");
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->isDirectory);
  EXPECT_FALSE(d->isVolume);
  // One second of slack allows for the file time and time(nullptr) falling on either side of a
  // second boundary. birthTime is checked only where the file system reports it.
  EXPECT_GE(d->modifyTime, before - 1);
  if (d->birthTime) {
    EXPECT_GE(*d->birthTime, before - 1);
    EXPECT_LE(*d->birthTime, std::time(nullptr));
  }

  std::ofstream(dir + "/f") << "x";
  const auto f = fs->Status(dir + "/f");
  ASSERT_TRUE(f.has_value());
  EXPECT_FALSE(f->isDirectory);
  EXPECT_FALSE(fs->Status(dir + "/none").has_value());

  const auto root = fs->Status("/");
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->isDirectory);
  EXPECT_TRUE(root->isVolume) << "the root is a mount point";
}

// Replacing a file inside d changes d's modify time but keeps its birth time, so the folder itself
// is not made anew. The one-second sleep lets the later modify time be strictly greater even if
// times are kept in whole seconds.
TEST_F(LinuxFileSystemTest, BirthTimeStaysWhenTheFolderChanges) {
  ASSERT_TRUE(fs->CreateDirectory(dir + "/d", 0700));
  const auto first = fs->Status(dir + "/d");
  if (!first->birthTime)
    GTEST_SKIP() << "this file system keeps no birth times";
  ::sleep(1);
  ASSERT_EQ(WriteFileAtomic(*fs, dir + "/d/RAVOKFILE.RVK", Text("data"), 0600),
            WriteOutcome::kReplaced);
  const auto later = fs->Status(dir + "/d");
  EXPECT_EQ(later->birthTime, first->birthTime);
  EXPECT_GT(later->modifyTime, first->modifyTime);
}

}  // namespace
}  // namespace ravo
