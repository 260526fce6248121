#include <gtest/gtest.h>

#include <string>

#include "FakeFileSystem.h"
#include "platform/FileSystem.h"

namespace ravo {
namespace {

using Op = FakeFileSystem::Op;

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

TEST(WriteFileAtomicTest, ReplacesWholeAndSyncsTheDirectory) {
  FakeFileSystem fs;
  fs.AddFile("/d/f", Text("old"));
  ASSERT_TRUE(WriteFileAtomic(fs, "/d/f", Text("new content"), 0600));
  EXPECT_EQ(fs.Contents("/d/f"), Text("new content"));
  EXPECT_EQ(fs.Mode("/d/f"), 0600u);
  EXPECT_EQ(fs.List("/d"), std::vector<std::string>{"f"});
  EXPECT_EQ(fs.Calls(Op::kSync), 1);
  EXPECT_EQ(fs.Calls(Op::kDirSync), 1);
}

TEST(WriteFileAtomicTest, AnyFailureBeforeTheRenameKeepsTheOldFile) {
  for (const Op op : {Op::kCreate, Op::kWrite, Op::kSync, Op::kClose, Op::kRename}) {
    SCOPED_TRACE(static_cast<int>(op));
    FakeFileSystem fs;
    fs.AddFile("/d/f", Text("old"));
    fs.FailNth(op, 1);
    EXPECT_FALSE(WriteFileAtomic(fs, "/d/f", Text("new content"), 0600));
    EXPECT_EQ(fs.Contents("/d/f"), Text("old"));
    EXPECT_EQ(fs.List("/d"), std::vector<std::string>{"f"}) << "the staging file is gone";
  }
}

TEST(WriteFileAtomicTest, LostDirectorySyncIsReportedWithTheNewFileWhole) {
  FakeFileSystem fs;
  fs.AddFile("/d/f", Text("old"));
  fs.FailNth(Op::kDirSync, 1);
  EXPECT_FALSE(WriteFileAtomic(fs, "/d/f", Text("new content"), 0600));
  EXPECT_EQ(fs.Contents("/d/f"), Text("new content"));
}

TEST(WriteFileAtomicTest, ParentDirectory) {
  EXPECT_EQ(ParentDirectory("/a/b/c"), "/a/b");
  EXPECT_EQ(ParentDirectory("/a"), "/");
  EXPECT_EQ(ParentDirectory("a"), ".");
}

}  // namespace
}  // namespace ravo
