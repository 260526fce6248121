// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "PlantedLinks.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

class RootFolderTest : public PlantedLinksTest {
 protected:
  // A folder of exactly this mode, whatever the umask.
  static void MakeFolder(const std::string& path, unsigned mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }

  std::string Prepare(const std::string& root) {
    failedPath = "unset";
    return PrepareRootFolder(AppPaths{root}, failedPath);
  }

  std::string failedPath;
};

TEST_F(RootFolderTest, MissingRootIsMadePrivateWithItsParents) {
  const std::string root = dir + "/a/b/ravo";
  EXPECT_EQ(Prepare(root), "");
  EXPECT_EQ(failedPath, "");
  for (const std::string& made : {dir + "/a", dir + "/a/b", root}) {
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << made;
  }
}

// The user's own folders that others may merely read or enter are narrowed, as they always were.
TEST_F(RootFolderTest, OwnFoldersOthersMayReadAreNarrowed) {
  const std::string root = dir + "/ravo";
  MakeFolder(root, 0755);
  MakeFolder(root + "/res", 0750);
  MakeFolder(root + "/ico", 0705);
  EXPECT_EQ(Prepare(root + "/"), "");
  EXPECT_EQ(ModeOf(root), 0700u);
  EXPECT_EQ(ModeOf(root + "/res"), 0700u);
  EXPECT_EQ(ModeOf(root + "/ico"), 0700u);
}

// A folder others may add files to is not the token's to narrow: it is refused as it is.
TEST_F(RootFolderTest, SharedRootIsRefusedAndKeepsItsMode) {
  for (const unsigned mode : {01777u, 01700u, 0777u, 0770u, 0702u}) {
    SCOPED_TRACE(mode);
    const std::string root = dir + "/shared";
    MakeFolder(root, mode);
    MakeFolder(root + "/res", 0755);
    const std::string reason = Prepare(root);
    EXPECT_NE(reason.find("shared"), std::string::npos) << reason;
    EXPECT_EQ(failedPath, root);
    EXPECT_EQ(ModeOf(root), mode);
    EXPECT_EQ(ModeOf(root + "/res"), 0755u) << "nothing below is touched either";
    ASSERT_EQ(::rmdir((root + "/res").c_str()), 0);
    ASSERT_EQ(::rmdir(root.c_str()), 0);
  }
}

TEST_F(RootFolderTest, RootOfAnotherUserIsRefusedAndKeepsItsMode) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give a folder to another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string root = dir + "/theirs";
  MakeFolder(root, 0755);
  MakeFolder(root + "/res", 0755);
  ASSERT_EQ(::chown(root.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chown((root + "/res").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const std::string reason = Prepare(root);
  EXPECT_NE(reason.find("another user"), std::string::npos) << reason;
  EXPECT_EQ(failedPath, root);
  EXPECT_EQ(ModeOf(root), 0755u);
  EXPECT_EQ(ModeOf(root + "/res"), 0755u);
}

// A link where a folder belongs is refused with the folder it is about; what it points to keeps
// its mode.
TEST_F(RootFolderTest, LinkWhereAFolderBelongsIsRefused) {
  struct Case {
    const char* link;  // below the root; "" for the root itself
    bool toFolder;
  };
  for (const Case c :
       {Case{"", true}, Case{"/res", true}, Case{"/ico", true}, Case{"/res", false}}) {
    SCOPED_TRACE(std::string(c.link) + (c.toFolder ? " to a folder" : " to a file"));
    const std::string root = dir + "/ravo";
    if (*c.link != '\0')
      MakeFolder(root, 0700);
    Plant(c.toFolder ? victimFolder : victim, root + c.link);
    const std::string reason = Prepare(root);
    EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
    EXPECT_EQ(failedPath, root + c.link);
    ExpectVictimsUntouched();
    std::filesystem::remove_all(root);
  }
}

TEST_F(RootFolderTest, FileWhereAFolderBelongsIsRefused) {
  const std::string root = dir + "/ravo";
  MakeFolder(root, 0700);
  std::ofstream(root + "/ico") << "x";
  EXPECT_NE(Prepare(root), "");
  EXPECT_EQ(failedPath, root + "/ico");
  EXPECT_EQ(Contents(root + "/ico"), "x");
}

// The issuing server's data folder: made or narrowed as before, never through a link.
TEST_F(RootFolderTest, PrivateFolder) {
  EXPECT_EQ(PreparePrivateFolder(dir + "/x/data"), "");
  EXPECT_EQ(ModeOf(dir + "/x") & 077, 0u);
  EXPECT_EQ(ModeOf(dir + "/x/data") & 077, 0u);

  MakeFolder(dir + "/open", 0755);
  EXPECT_EQ(PreparePrivateFolder(dir + "/open/"), "");
  EXPECT_EQ(ModeOf(dir + "/open"), 0700u);

  for (const std::string& target : {victimFolder, victim}) {
    SCOPED_TRACE(target);
    const std::string link = dir + "/data";
    Plant(target, link);
    EXPECT_NE(PreparePrivateFolder(link).find("symbolic link"), std::string::npos);
    EXPECT_NE(PreparePrivateFolder(link + "/").find("symbolic link"), std::string::npos);
    ExpectVictimsUntouched();
    ASSERT_EQ(::unlink(link.c_str()), 0);
  }
  std::ofstream(dir + "/file") << "x";
  EXPECT_NE(PreparePrivateFolder(dir + "/file"), "");
}

}  // namespace
}  // namespace ravo
