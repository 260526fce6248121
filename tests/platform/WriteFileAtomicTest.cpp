// SPDX-License-Identifier: Apache-2.0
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
  ASSERT_EQ(WriteFileAtomic(fs, "/d/f", Text("new content"), 0600), WriteOutcome::kReplaced);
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
    EXPECT_EQ(WriteFileAtomic(fs, "/d/f", Text("new content"), 0600), WriteOutcome::kNotReplaced);
    EXPECT_EQ(fs.Contents("/d/f"), Text("old"));
    EXPECT_EQ(fs.List("/d"), std::vector<std::string>{"f"}) << "the staging file is gone";
  }
}

// After the rename the new content is the file: a lost directory sync is told apart from a write
// that did not happen, so that no caller reports a replacement that took effect as failed.
TEST(WriteFileAtomicTest, LostDirectorySyncIsReplacedUnconfirmedWithTheNewFileWhole) {
  FakeFileSystem fs;
  fs.AddFile("/d/f", Text("old"));
  fs.FailNth(Op::kDirSync, 1);
  const WriteOutcome outcome = WriteFileAtomic(fs, "/d/f", Text("new content"), 0600);
  EXPECT_EQ(outcome, WriteOutcome::kReplacedUnconfirmed);
  EXPECT_TRUE(Replaced(outcome));
  EXPECT_EQ(fs.Contents("/d/f"), Text("new content"));
  EXPECT_EQ(fs.List("/d"), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomicTest, TemporaryNameIsThePathWithTheBytesInHex) {
  const std::uint8_t random[8] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xff};
  EXPECT_EQ(TemporaryNameFor("/d/f.bmp", random), "/d/f.bmp.00017f80abcdefff.tmp");
}

// The doubles get their temporary files from the default: a fresh name beside the file each
// time, never one that is there already.
TEST(WriteFileAtomicTest, DefaultTemporaryFilesAreFreshNamesBesideTheFile) {
  FakeFileSystem fs;
  fs.AddFile("/d/f", Text("old"));
  std::string first;
  std::string second;
  ASSERT_NE(fs.CreateTemporary("/d/f", 0600, first), nullptr);
  ASSERT_NE(fs.CreateTemporary("/d/f", 0600, second), nullptr);
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_TRUE(name.starts_with("/d/f.")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(name.size(), std::string("/d/f.").size() + 16 + 4) << name;
    EXPECT_EQ(fs.Contents(name), Bytes{});
  }
  EXPECT_EQ(fs.Contents("/d/f"), Text("old"));
  std::string none;
  EXPECT_EQ(fs.CreateTemporary("/none/f", 0600, none), nullptr);
  EXPECT_TRUE(none.empty());
}

TEST(WriteFileAtomicTest, ParentDirectory) {
  EXPECT_EQ(ParentDirectory("/a/b/c"), "/a/b");
  EXPECT_EQ(ParentDirectory("/a"), "/");
  EXPECT_EQ(ParentDirectory("a"), ".");
}

}  // namespace
}  // namespace ravo
