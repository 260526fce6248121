// SPDX-License-Identifier: Apache-2.0
#include "FakeFileSystem.h"

#include <gtest/gtest.h>

// The double's own promises, which the store's fault tests rely on.

namespace ravo {
namespace {

using Op = FakeFileSystem::Op;

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Close runs even after a failed write, and the helper returns true only if both succeed.
bool WriteFile(FakeFileSystem& fs, const std::string& path, std::string_view text) {
  auto f = fs.CreateTruncate(path, 0600);
  if (!f)
    return false;
  const bool written = f->Write(Text(text));
  return f->Close() && written;
}

// FailNth counts calls of one kind from the moment it is set. With 2, the write of b is the first
// and passes, and the write of c is the second and fails. The fault fires once, so later writes
// pass. A sticky fault fails every call until ClearFaults.
TEST(FakeFileSystemTest, NthCallFailsCountedFromWhenItIsSet) {
  FakeFileSystem fs;
  fs.AddDirectory("/d");
  ASSERT_TRUE(WriteFile(fs, "/d/a", "1"));
  fs.FailNth(Op::kWrite, 2);
  EXPECT_TRUE(WriteFile(fs, "/d/b", "22"));
  EXPECT_FALSE(WriteFile(fs, "/d/c", "3333"));
  EXPECT_EQ(fs.Contents("/d/c"), Text("33")) << "a failing write lands half";
  EXPECT_TRUE(WriteFile(fs, "/d/e", "5")) << "one-shot";
  fs.FailNth(Op::kRename, 1, /*sticky=*/true);
  EXPECT_FALSE(fs.Rename("/d/a", "/d/z"));
  EXPECT_FALSE(fs.Rename("/d/a", "/d/z"));
  fs.ClearFaults();
  EXPECT_TRUE(fs.Rename("/d/a", "/d/z"));
  // Only one rename is counted, although three were attempted.
  EXPECT_EQ(fs.Calls(Op::kRename), 1);
}

// With StopAfter(2), the create and the first write pass, while the second write, the close and
// the remove fail and change nothing. Reads still work.
TEST(FakeFileSystemTest, StopAfterFailsEveryLaterChangeWithoutEffect) {
  FakeFileSystem fs;
  fs.AddDirectory("/d");
  fs.StopAfter(2);  // create and write pass; close fails
  auto f = fs.CreateTruncate("/d/a", 0600);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Write(Text("abc")));
  EXPECT_FALSE(f->Write(Text("def")));
  EXPECT_FALSE(f->Close());
  EXPECT_EQ(fs.Contents("/d/a"), Text("abc"));
  EXPECT_FALSE(fs.Remove("/d/a"));
  EXPECT_TRUE(fs.Exists("/d/a"));
  EXPECT_TRUE(fs.CanOpenForRead("/d/a")) << "reads go on";
}

// Files and folders can only be made inside an existing folder. A write into /d moves its modify
// time but not its birth time. SetReportsBirthTime(false) makes Status leave birthTime empty, as
// on file systems that keep none.
TEST(FakeFileSystemTest, FoldersAreNeededAndTimesMove) {
  FakeFileSystem fs;
  EXPECT_FALSE(fs.CreateTruncate("/none/a", 0600));
  EXPECT_FALSE(fs.OpenAppend("/none/a", 0600));
  EXPECT_FALSE(fs.CreateDirectory("/none/sub", 0700));
  ASSERT_TRUE(fs.CreateDirectory("/d", 0700));
  const auto created = fs.Status("/d");
  ASSERT_TRUE(created && created->birthTime);
  ASSERT_TRUE(WriteFile(fs, "/d/a", "x"));
  const auto after = fs.Status("/d");
  EXPECT_EQ(after->birthTime, created->birthTime);
  EXPECT_GT(after->modifyTime, created->modifyTime);
  fs.SetReportsBirthTime(false);
  EXPECT_FALSE(fs.Status("/d")->birthTime.has_value());
}

}  // namespace
}  // namespace ravo
