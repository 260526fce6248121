// SPDX-License-Identifier: Apache-2.0
// Why a file cannot be read: only ENOENT means it is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeFileSystem.h"
#include "platform/ErrorText.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

// Each test gets its own mkdtemp folder, which is removed with everything in it on teardown;
// errors from remove_all are ignored.
class LinuxProbeReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravo-probe-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string MakeFile(const std::string& name, const std::string& content) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::unique_ptr<FileSystem> fs = MakeLinuxFileSystem();
  std::string dir;
};

// ProbeRead returns 0 for a readable regular file, even an empty one, and otherwise an errno. It
// gives ENOENT also when the parent folder is missing, ENOTDIR when a file stands in the path,
// EISDIR for a folder and EINVAL for a fifo.
TEST_F(LinuxProbeReadTest, TellsWhyAPathIsNoReadableFile) {
  const std::string file = MakeFile("a", "content");
  const std::string empty = MakeFile("empty", "");
  const std::string fifo = dir + "/fifo";
  // An ordinary open for reading blocks on a fifo that has no writer, so this case also checks
  // that ProbeRead returns instead of hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {file, 0},
      {empty, 0},
      {dir + "/missing", ENOENT},
      {dir + "/missing/a", ENOENT},
      {file + "/a", ENOTDIR},
      {dir, EISDIR},
      {fifo, EINVAL},  // and it does not block, though nothing writes to it
  };
  for (const auto& c : cases)
    EXPECT_EQ(fs->ProbeRead(c.path), c.error) << c.path;
}

TEST_F(LinuxProbeReadTest, AFileWithoutReadPermissionIsThereButUnreadable) {
  // Root bypasses permission bits and could read the file, so EACCES can only be seen as an
  // ordinary user.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root reads a file of mode 000; the fault layer covers this case";
  const std::string file = MakeFile("a", "content");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  EXPECT_EQ(fs->ProbeRead(file), EACCES);
}

TEST_F(LinuxProbeReadTest, StatusNamesTheOwner) {
  const std::string file = MakeFile("a", "content");
  const auto status = fs->Status(file);
  ASSERT_TRUE(status.has_value());
  // The owner is compared with the effective user id, which is the user that owns files this
  // process creates.
  EXPECT_EQ(status->owner, static_cast<unsigned>(::geteuid()));
}

TEST(SystemErrorTextTest, IsTheSystemsOwnWords) {
  EXPECT_EQ(SystemErrorText(ENOENT), std::string(std::strerror(ENOENT)));
  EXPECT_FALSE(SystemErrorText(EMFILE).empty());
  EXPECT_NE(SystemErrorText(EIO), SystemErrorText(EACCES));
}

// In the fake, a read fault is separate from the file's existence: with an injected errno,
// ProbeRead, CanOpenForRead and ReadFile fail, yet Status still finds the file.
TEST(FakeProbeReadTest, InjectedReadErrorsStopReadsButNotTheFilesOtherUses) {
  FakeFileSystem fs;
  fs.AddFile("/d/a", Bytes{1, 2, 3});
  EXPECT_EQ(fs.ProbeRead("/d/a"), 0);
  EXPECT_EQ(fs.ProbeRead("/d/none"), ENOENT);
  EXPECT_EQ(fs.ProbeRead("/d"), EISDIR);
  fs.SetUnreadable("/d/a");
  EXPECT_EQ(fs.ProbeRead("/d/a"), EACCES);
  // Unreadability is cleared so that only the injected errno is set on the file while each error
  // is tried.
  fs.SetUnreadable("/d/a", false);
  for (const int error : {EMFILE, EIO}) {
    fs.SetReadError("/d/a", error);
    EXPECT_EQ(fs.ProbeRead("/d/a"), error);
    EXPECT_FALSE(fs.CanOpenForRead("/d/a"));
    EXPECT_FALSE(fs.ReadFile("/d/a", 100).has_value());
    EXPECT_TRUE(fs.Status("/d/a").has_value());
  }
  // The last injected error, EIO, moves with the file to its new name.
  EXPECT_TRUE(fs.Rename("/d/a", "/d/b")) << "the fault goes with the file";
  EXPECT_EQ(fs.ProbeRead("/d/b"), EIO);
  // An error of 0 clears the injection, after which the original three bytes read back whole.
  fs.SetReadError("/d/b", 0);
  EXPECT_EQ(fs.ReadFile("/d/b", 100), (Bytes{1, 2, 3}));
  // Files added to the fake belong to kUserId until SetOwner gives them another owner.
  EXPECT_EQ(fs.Status("/d/b")->owner, FakeFileSystem::kUserId);
  fs.SetOwner("/d/b", 0);
  EXPECT_EQ(fs.Status("/d/b")->owner, 0u);
}

}  // namespace
}  // namespace ravo
