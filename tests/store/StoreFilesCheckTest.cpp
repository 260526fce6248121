// SPDX-License-Identifier: Apache-2.0
// Start-up's view of the store files, and moving a store aside instead of deleting it.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "StoreWorld.h"

namespace ravo::test {
namespace {

// A registered store with one service under PIN 135792, every file with distinct bytes.
class StoreFilesCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.CreateDirectories();
    store = world.Make();
    ASSERT_EQ(store->RegisterPin(pin), 0);
    std::uint8_t seed[64] = {7};
    ASSERT_EQ(store->AddKey(pin, MakeKeyRecord("A1", ByteView(seed, 64), "SN", "20301231")), 0);
    ASSERT_EQ(store->AddService(pin, MakeServiceRecord("A1", "Name", "Help")), 0);
  }

  std::vector<std::string> Paths() const {
    return {store->KeyPath(), store->ServicePath(), store->AuthPath()};
  }

  // Every file in the store folder with its bytes.
  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> all;
    for (const std::string& name : world.files.List(StoreWorld::StoreDir()))
      all[name] = world.files.Contents(StoreWorld::StoreDir() + "/" + name).value_or(Bytes{});
    return all;
  }

  StoreWorld world;
  std::unique_ptr<TokenStore> store;
  const PinKey pin{std::string_view("135792")};
};

TEST_F(StoreFilesCheckTest, TellsAbsentFromUnreadableForEachFile) {
  EXPECT_EQ(world.Make()->CheckFiles().state, StoreFiles::kComplete);
  for (const std::string& path : Paths()) {
    for (const int error : {EACCES, EMFILE, EIO}) {
      SCOPED_TRACE(path + " errno " + std::to_string(error));
      world.files.SetReadError(path, error);
      const auto before = Snapshot();
      const StoreFilesCheck check = world.Make()->CheckFiles();
      EXPECT_EQ(check.state, StoreFiles::kUnreadable);
      EXPECT_EQ(check.path, path);
      EXPECT_EQ(check.error, error);
      EXPECT_FALSE(check.ownedByRoot);
      EXPECT_EQ(Snapshot(), before);
      world.files.SetReadError(path, 0);
    }
  }
  // Only a file that is not there is missing; the others being fine makes the store partial.
  world.files.Remove(store->ServicePath());
  EXPECT_EQ(world.Make()->CheckFiles().state, StoreFiles::kPartial);
  world.files.Remove(store->KeyPath());
  world.files.Remove(store->AuthPath());
  EXPECT_EQ(world.Make()->CheckFiles().state, StoreFiles::kAbsent);
}

TEST_F(StoreFilesCheckTest, AnUnreadableFileWinsOverAMissingOneAndAFolderIsNoFile) {
  world.files.Remove(store->KeyPath());
  world.files.SetUnreadable(store->AuthPath());
  StoreFilesCheck check = world.Make()->CheckFiles();
  EXPECT_EQ(check.state, StoreFiles::kUnreadable);
  EXPECT_EQ(check.path, store->AuthPath());
  EXPECT_EQ(check.error, EACCES);

  world.files.AddDirectory(store->KeyPath());
  check = world.Make()->CheckFiles();
  EXPECT_EQ(check.path, store->KeyPath());
  EXPECT_EQ(check.error, EISDIR);
}

TEST_F(StoreFilesCheckTest, ARootOwnedFileInAUsersFolderIsNamedAsSuch) {
  world.files.SetUnreadable(store->ServicePath());
  world.files.SetOwner(store->ServicePath(), 0);
  EXPECT_TRUE(world.Make()->CheckFiles().ownedByRoot);
  // A failing disk is no matter of ownership, whoever owns the file.
  world.files.SetUnreadable(store->ServicePath(), false);
  world.files.SetReadError(store->ServicePath(), EIO);
  EXPECT_FALSE(world.Make()->CheckFiles().ownedByRoot);
  world.files.SetReadError(store->ServicePath(), 0);
  world.files.SetUnreadable(store->ServicePath());
  // Root's own store: root reads everything, so whatever fails is not a matter of ownership.
  world.files.SetOwner(StoreWorld::StoreDir(), 0);
  EXPECT_FALSE(world.Make()->CheckFiles().ownedByRoot);
}

// An interrupted PIN change is finished only once nothing is unreadable: renaming staged files
// over a file that could not even be read would be a change made blind.
TEST_F(StoreFilesCheckTest, AnInterruptedPinChangeWaitsWhileAFileIsUnreadable) {
  const std::string staged = store->KeyPath() + kStagedSuffix;
  world.files.AddFile(staged, ToBytes("staged"));
  world.files.SetReadError(store->ServicePath(), EIO);
  const auto before = Snapshot();
  EXPECT_EQ(world.Make()->CheckFiles().state, StoreFiles::kUnreadable);
  EXPECT_EQ(Snapshot(), before);

  world.files.SetReadError(store->ServicePath(), 0);
  EXPECT_EQ(world.Make()->CheckFiles().state, StoreFiles::kComplete);
  EXPECT_FALSE(world.files.Exists(staged)) << "an undecided change is discarded, as always";
}

TEST_F(StoreFilesCheckTest, SetAsideRenamesEveryFileToAFreeForeignName) {
  const std::map<std::string, Bytes> originals = {
      {store->KeyPath(), *world.files.Contents(store->KeyPath())},
      {store->ServicePath(), *world.files.Contents(store->ServicePath())},
      {store->AuthPath(), *world.files.Contents(store->AuthPath())}};
  // An earlier copy of the key file is there already and must stay as it is.
  const std::string earlier = store->KeyPath() + kForeignSuffix;
  world.files.AddFile(earlier, ToBytes("earlier copy"));
  world.files.AddFile(store->AuthPath() + ".tmp", ToBytes("half written"));

  EXPECT_EQ(store->SetAside(), 0);
  EXPECT_EQ(world.files.Contents(earlier), ToBytes("earlier copy"));
  EXPECT_EQ(world.files.Contents(store->KeyPath() + ".foreign.1"), originals.at(store->KeyPath()));
  EXPECT_EQ(world.files.Contents(store->ServicePath() + ".foreign"),
            originals.at(store->ServicePath()));
  EXPECT_EQ(world.files.Contents(store->AuthPath() + ".foreign"), originals.at(store->AuthPath()));
  for (const std::string& path : Paths())
    EXPECT_FALSE(world.files.Exists(path)) << path;
  EXPECT_FALSE(world.files.Exists(store->AuthPath() + ".tmp"));
  EXPECT_EQ(store->KeyCount(), 0) << "memory is cleared as by a wipe";
  EXPECT_EQ(world.Make()->CheckFiles().state, StoreFiles::kAbsent);
}

TEST_F(StoreFilesCheckTest, SetAsideStopsAtAFileItCannotRename) {
  world.files.FailNth(FakeFileSystem::Op::kRename, 2);  // the service file's
  EXPECT_EQ(store->SetAside(), -1);
  EXPECT_TRUE(world.files.Exists(store->KeyPath() + kForeignSuffix));
  EXPECT_TRUE(world.files.Exists(store->ServicePath()));
  EXPECT_TRUE(world.files.Exists(store->AuthPath())) << "nothing after the failure is touched";
  EXPECT_EQ(world.files.Calls(FakeFileSystem::Op::kRemove), 0);
}

}  // namespace
}  // namespace ravo::test
