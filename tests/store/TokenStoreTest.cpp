// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreWorld.h"
#include "device/HwInfo.h"
#include "store/RecordCipher.h"

namespace ravo::test {
namespace {

using Op = FakeFileSystem::Op;

// Builds a key record whose seed is kOtpSeedSize copies of fill and whose serial is "SN-" plus the
// code, so tests can tell keys apart by fill alone; Key("C3", 3) is what the reloaded C3 key is
// compared against.
KeyRecord Key(std::string_view code, std::uint8_t fill) {
  const Bytes seed(kOtpSeedSize, fill);
  return MakeKeyRecord(code, seed, "SN-" + std::string(code), "20301231");
}

// Derives name and help text from the code, so two services made from the same code compare equal
// after a save and reload.
ServiceRecord Service(std::string_view code) {
  return MakeServiceRecord(code, "Name " + std::string(code), "Help " + std::string(code));
}

// A registered store with services A1, B2, C3 under PIN 135792.
class TokenStoreTest : public ::testing::Test {
 protected:
  // The directories are created through world first, so the store directory already carries the
  // birth time kCreated when RegisterPin binds the store; each key is added before its service,
  // all under pin, giving A1, B2 and C3 with fills 1, 2 and 3.
  void SetUp() override {
    world.CreateDirectories();
    store = world.Make();
    ASSERT_EQ(store->RegisterPin(pin), 0);
    for (const auto& [code, fill] : {std::pair{"A1", 1}, {"B2", 2}, {"C3", 3}}) {
      ASSERT_EQ(store->AddKey(pin, Key(code, static_cast<std::uint8_t>(fill))), 0);
      ASSERT_EQ(store->AddService(pin, Service(code)), 0);
    }
  }

  // Turns a missing file or a directory into empty bytes, so comparing a removed file needs no
  // has_value check.
  Bytes FileOf(const std::string& path) { return world.files.Contents(path).value_or(Bytes{}); }

  StoreWorld world;
  std::unique_ptr<TokenStore> store;
  // The two PINs differ, so otherPin serves both as a wrong PIN and as the new PIN of a change.
  const PinKey pin{std::string_view("135792")};
  const PinKey otherPin{std::string_view("246813")};
};

// Saving empty lists writes only a four-byte zero count, while the auth file always has the fixed
// size kAuthRecordSize.
TEST_F(TokenStoreTest, EmptyStoreFilesHoldOnlyAZeroCount) {
  StoreWorld fresh;
  fresh.CreateDirectories();
  auto s = fresh.Make();
  ASSERT_EQ(s->RegisterPin(pin), 0);
  ASSERT_EQ(s->SaveKeys(pin), 0);
  ASSERT_EQ(s->SaveServices(pin), 0);
  EXPECT_EQ(fresh.files.Contents(s->KeyPath()), Bytes(4, 0));
  EXPECT_EQ(fresh.files.Contents(s->ServicePath()), Bytes(4, 0));
  EXPECT_EQ(fresh.files.Contents(s->AuthPath())->size(), kAuthRecordSize);
}

// kRoot is checked too: StoreWorld only adds /home/user, so the store's CreateDirectories made
// every directory above res and ico with 0700.
TEST_F(TokenStoreTest, FilesAndDirectoriesArePrivate) {
  ASSERT_EQ(store->WriteLogo("A1.bmp", AsBytes("BM")), 0);
  for (const std::string& path :
       {store->AuthPath(), store->KeyPath(), store->ServicePath(), world.IconDir() + "/A1.bmp"}) {
    EXPECT_EQ(world.files.Mode(path), 0600u) << path;
  }
  for (const std::string& dir :
       {std::string(StoreWorld::kRoot), StoreWorld::StoreDir(), StoreWorld::IconDir()}) {
    EXPECT_EQ(world.files.Mode(dir), 0700u) << dir;
  }
}

// Each pass builds its own world, so removing one of the three files leaves the other passes
// untouched; FilesExist needs all three, and Wipe still returns 0 with one already gone.
TEST_F(TokenStoreTest, FilesExistNeedsAllThreeAndWipeDeletesTheRest) {
  for (const std::string& missing : {store->KeyPath(), store->ServicePath(), store->AuthPath()}) {
    SCOPED_TRACE(missing);
    StoreWorld w;
    w.CreateDirectories();
    auto s = w.Make();
    ASSERT_EQ(s->RegisterPin(pin), 0);
    ASSERT_EQ(s->AddKey(pin, Key("A1", 1)), 0);
    ASSERT_EQ(s->AddService(pin, Service("A1")), 0);
    ASSERT_EQ(s->FilesExist(), 1);

    ASSERT_TRUE(w.files.Remove(missing));
    auto probe = w.Make();
    EXPECT_EQ(probe->FilesExist(), 0);
    EXPECT_EQ(probe->Wipe(), 0);
    for (const std::string& f : {s->KeyPath(), s->ServicePath(), s->AuthPath()}) {
      EXPECT_FALSE(w.files.Exists(f)) << f;
    }
    // Only the creation marker is left in the store directory after the wipe.
    EXPECT_EQ(w.files.List(StoreWorld::StoreDir()), std::vector<std::string>{kCreationMarkerName});
  }
}

// SetUnreadable makes the fake report EACCES, and FilesExist counts such a file as absent.
TEST_F(TokenStoreTest, UnreadableFileCountsAsMissing) {
  world.files.SetUnreadable(store->ServicePath());
  EXPECT_EQ(world.Make()->FilesExist(), 0);
}

// A read-only service file makes its Remove fail; the key file is already gone and the auth file
// is still there, so the wipe deletes in that order and stops at the first failure, yet the lists
// and failure count in memory are cleared anyway.
TEST_F(TokenStoreTest, WipeClearsMemoryAndStopsAtAFileItCannotDelete) {
  world.files.SetReadOnly(store->ServicePath());
  EXPECT_EQ(store->Wipe(), -1);
  EXPECT_FALSE(world.files.Exists(store->KeyPath()));
  EXPECT_TRUE(world.files.Exists(store->ServicePath()));
  // The authentication file stays, so the next start still sees a store and does not register
  // a new PIN over keys it cannot read.
  EXPECT_TRUE(world.files.Exists(store->AuthPath()));
  EXPECT_EQ(store->KeyCount(), 0);
  ServiceRecord s{};
  EXPECT_EQ(store->ServiceAt(0, s), -1);
  EXPECT_EQ(store->FailureCount(), 0);
}

TEST_F(TokenStoreTest, WipeLeavesLogosAndTheCreationMarker) {
  ASSERT_EQ(store->WriteLogo("A1.bmp", AsBytes("BM")), 0);
  ASSERT_EQ(store->Wipe(), 0);
  EXPECT_TRUE(world.files.Exists(world.IconDir() + "/A1.bmp"));
  EXPECT_TRUE(world.files.Exists(StoreWorld::StoreDir() + "/" + kCreationMarkerName));
  // The fake's Remove returns true for a path that does not exist, so a repeated wipe returns 0.
  EXPECT_EQ(store->Wipe(), 0) << "a second wipe finds nothing to delete";
}

// CheckDevice codes: 0 for a match, -2 for an auth file one byte short of kAuthRecordSize, -1 once
// the file is gone.
TEST_F(TokenStoreTest, CheckDeviceResults) {
  EXPECT_EQ(store->CheckDevice(), 0);

  Bytes auth = FileOf(store->AuthPath());
  auth.resize(kAuthRecordSize - 1);
  // AddFile replaces the node at the path, so this overwrites the real auth file with the short
  // copy.
  world.files.AddFile(store->AuthPath(), auth);
  EXPECT_EQ(store->CheckDevice(), -2);

  world.files.Remove(store->AuthPath());
  EXPECT_EQ(store->CheckDevice(), -1);
}

// Both scopes give -3: an adapter address one byte off, or a store directory whose birth time is
// one second later than it was at RegisterPin.
TEST_F(TokenStoreTest, CheckDeviceRefusesAnotherMachineOrARecreatedDirectory) {
  {
    SCOPED_TRACE("files copied to a machine with another adapter");
    world.adapters.Clear();
    world.adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F});
    EXPECT_EQ(store->CheckDevice(), -3);
  }
  {
    SCOPED_TRACE("store directory deleted and created again");
    StoreWorld w;
    w.CreateDirectories();
    auto s = w.Make();
    ASSERT_EQ(s->RegisterPin(pin), 0);
    w.files.SetBirthTime(StoreWorld::StoreDir(), StoreWorld::kCreated + 1);
    EXPECT_EQ(s->CheckDevice(), -3);
  }
}

// Codes -4 and -5 come apart: -4 when the adapter list cannot be had at all, -5 while eth0 is
// missing, even with an unrelated adapter in the list; once eth0 is back, a changed directory
// birth time gives -3 again.
TEST_F(TokenStoreTest, CheckDeviceTellsAPassingFaultFromAForeignStore) {
  world.adapters.Unavailable();
  EXPECT_EQ(store->CheckDevice(), -4);
  world.adapters.Clear();  // a list, but nothing in it to bind to: the bound adapter is missing
  EXPECT_EQ(store->CheckDevice(), -5);
  // Only an address drawn at boot is left: its binding differs, but the store is not foreign.
  world.adapters.Add(3, "veth0", {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}, false);
  EXPECT_EQ(store->CheckDevice(), -5);
  world.adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  EXPECT_EQ(store->CheckDevice(), 0) << "the adapter is back";
  world.files.SetBirthTime(StoreWorld::StoreDir(), StoreWorld::kCreated + 1);
  EXPECT_EQ(store->CheckDevice(), -3) << "with the adapter there, a difference is a mismatch";
}

// A machine with no permanent adapter binds to another one; that store keeps opening there.
TEST_F(TokenStoreTest, CheckDeviceAcceptsAStoreBoundWithoutAPermanentAdapter) {
  // This world's only adapter is veth0 from the start, so registration binds to it and the later
  // check matches.
  StoreWorld w;
  w.adapters.Clear();
  w.adapters.Add(3, "veth0", {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}, false);
  w.CreateDirectories();
  auto s = w.Make();
  ASSERT_EQ(s->RegisterPin(pin), 0);
  EXPECT_EQ(s->CheckDevice(), 0);
}

// VerifyPin needs the whole PIN: the stored one plus a digit is refused with -2; after LoadAuth
// fails on a 100-byte or missing file, VerifyPin gives -1, not the wrong-PIN code.
TEST_F(TokenStoreTest, LoadAuthAndVerifyPin) {
  EXPECT_EQ(store->VerifyPin(pin), 0);
  EXPECT_EQ(store->VerifyPin(otherPin), -2);
  EXPECT_EQ(store->VerifyPin(PinKey(std::string_view("1357920"))), -2) << "a longer PIN";

  Bytes auth = FileOf(store->AuthPath());
  auth.resize(100);
  world.files.AddFile(store->AuthPath(), auth);
  EXPECT_EQ(store->LoadAuth(), -2);
  EXPECT_EQ(store->VerifyPin(pin), -1);
  world.files.Remove(store->AuthPath());
  EXPECT_EQ(store->LoadAuth(), -1);
  EXPECT_EQ(store->VerifyPin(pin), -1);
}

// SetFailureCount changes memory only until SaveAuth writes it; a fresh store verifying the
// correct PIN still reads 3, and the raw int32 at auth_field::kFailureCount holds 3.
TEST_F(TokenStoreTest, FailureCountSurvivesInTheFile) {
  store->SetFailureCount(3);
  ASSERT_EQ(store->SaveAuth(), 0);
  auto later = world.Make();
  ASSERT_EQ(later->VerifyPin(pin), 0);
  EXPECT_EQ(later->FailureCount(), 3) << "a correct PIN does not reset the count";
  EXPECT_EQ(ReadInt32(FileOf(store->AuthPath()).data() + auth_field::kFailureCount), 3);
}

// A read-only store directory makes the fake refuse creates and renames in it, so SaveAuth fails;
// the old auth file is still whole and still holds count 0, not the unsaved 5.
TEST_F(TokenStoreTest, SaveAuthFailsWhenTheFileCannotBeWritten) {
  store->SetFailureCount(5);
  world.files.SetReadOnly(StoreWorld::StoreDir());
  EXPECT_EQ(store->SaveAuth(), -1);
  world.files.SetReadOnly(StoreWorld::StoreDir(), false);
  EXPECT_EQ(world.Make()->LoadAuth(), 0);
  auto reread = world.Make();
  reread->LoadAuth();
  EXPECT_EQ(reread->FailureCount(), 0);
}

// Each case sets up a fresh world through a function pointer; no failure may leave an auth file;
// both a missing adapter list and a read-only directory give -1, a missing directory -2, a file in
// place of it -3.
TEST_F(TokenStoreTest, RegisterPinFailures) {
  struct Case {
    const char* name;
    void (*setUp)(StoreWorld&);
    int expected;
  };
  const Case cases[] = {
      {"no adapter list",
       [](StoreWorld& w) {
         w.CreateDirectories();
         w.adapters.Unavailable();
       },
       -1},
      {"no store directory", [](StoreWorld& w) { w.files.AddDirectory(StoreWorld::kRoot); }, -2},
      {"store directory is a file",
       [](StoreWorld& w) { w.files.AddFile(StoreWorld::StoreDir(), ToBytes("x")); }, -3},
      {"store directory read-only",
       [](StoreWorld& w) {
         w.CreateDirectories();
         w.files.SetReadOnly(StoreWorld::StoreDir());
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreWorld w;
    c.setUp(w);
    auto s = w.Make();
    EXPECT_EQ(s->RegisterPin(pin), c.expected);
    EXPECT_FALSE(w.files.Exists(s->AuthPath()));
  }
}

// Count 4 and an in-memory-only update of B2 are set before the change; afterwards the count is 0,
// only otherPin opens the lists, the device check still passes, the order and C3's key are kept
// and B2 carries its updated counters.
TEST_F(TokenStoreTest, ChangePinRekeysEveryFile) {
  store->SetFailureCount(4);
  ASSERT_EQ(store->SaveAuth(), 0);
  ServiceRecord updated = Service("B2");
  SetOtpState(updated, "202612061205", 9);
  ASSERT_EQ(store->UpdateService("B2", updated), 0);

  ASSERT_EQ(store->ChangePin(pin, otherPin), 0);
  EXPECT_EQ(store->FailureCount(), 0);

  auto after = world.Make();
  EXPECT_EQ(after->LoadKeys(pin), -1);
  EXPECT_EQ(after->LoadServices(pin), -1);
  ASSERT_EQ(after->LoadKeys(otherPin), 0);
  ASSERT_EQ(after->LoadServices(otherPin), 0);
  EXPECT_EQ(after->FailureCount(), 0);
  EXPECT_EQ(after->CheckDevice(), 0);
  EXPECT_EQ(ServiceCodes(*after), (std::vector<std::string>{"A1", "B2", "C3"}));
  KeyRecord key{};
  ASSERT_EQ(after->FindKey("C3", key), 0);
  EXPECT_EQ(key, Key("C3", 3));
  ServiceRecord service{};
  ASSERT_EQ(after->FindService("B2", service), 0);
  EXPECT_EQ(service, updated) << "the counters in memory reach the file with the change";
  // List returns names sorted, so the expected four are in name order; any staged copy or change
  // marker would make a fifth.
  EXPECT_EQ(world.files.List(StoreWorld::StoreDir()),
            (std::vector<std::string>{kAuthFileName, kCreationMarkerName, kServiceFileName,
                                      kKeyFileName}))
      << "nothing staged is left behind";
}

// -1 for a wrong current PIN, -3 for a new PIN equal to the old, -2 with no adapter list; none of
// these touch the key file, and the old PIN still verifies.
TEST_F(TokenStoreTest, ChangePinRefusals) {
  const Bytes before = FileOf(store->KeyPath());
  EXPECT_EQ(store->ChangePin(otherPin, PinKey(std::string_view("975310"))), -1);
  EXPECT_EQ(store->ChangePin(pin, pin), -3);
  world.adapters.Unavailable();
  EXPECT_EQ(store->ChangePin(pin, otherPin), -2);
  EXPECT_EQ(FileOf(store->KeyPath()), before);
  EXPECT_EQ(store->VerifyPin(pin), 0);
}

// screenStore never loaded a list, yet after its ChangePin all three keys open under the new PIN,
// so the change does not save its empty in-memory lists over the files.
TEST_F(TokenStoreTest, ChangePinOnAStoreThatNeverLoadedItsListsKeepsTheKeys) {
  auto screenStore = world.Make();
  ASSERT_EQ(screenStore->ChangePin(pin, otherPin), 0);
  auto after = world.Make();
  ASSERT_EQ(after->LoadKeys(otherPin), 0);
  ASSERT_EQ(after->LoadServices(otherPin), 0);
  EXPECT_EQ(after->KeyCount(), 3);
}

// FailNth with sticky set fails the next rename and all after it, so ChangePin stops with -5
// partway.
TEST_F(TokenStoreTest, ChangePinThatCannotBeFinishedIsFinishedByTheNextAccess) {
  world.files.FailNth(Op::kRename, 1, /*sticky=*/true);
  EXPECT_EQ(store->ChangePin(pin, otherPin), -5);

  // While it cannot be finished nothing is read under either PIN, and nothing is wiped.
  auto meanwhile = world.Make();
  EXPECT_EQ(meanwhile->FilesExist(), 1);
  EXPECT_EQ(meanwhile->LoadKeys(pin), -1);
  EXPECT_EQ(meanwhile->LoadKeys(otherPin), -1);
  EXPECT_EQ(meanwhile->CheckDevice(), -1);

  // ClearFaults lets renames work again; the next store finishes the change, so only otherPin
  // opens and all three keys are there.
  world.files.ClearFaults();
  auto after = world.Make();
  EXPECT_EQ(after->FilesExist(), 1);
  EXPECT_EQ(after->LoadKeys(pin), -1);
  ASSERT_EQ(after->LoadKeys(otherPin), 0);
  EXPECT_EQ(after->KeyCount(), 3);
}

// other is a complete store already changed to otherPin; its files are copied into each case's
// world w as staged or final files. Both worlds have the same adapters and birth time kCreated, so
// copied auth records pass the device check in w.
TEST_F(TokenStoreTest, InterruptedPinChangeIsFinishedOrDiscardedAtTheNextLoad) {
  // The new files as a PIN change stages them.
  StoreWorld other;
  other.CreateDirectories();
  auto rekeyed = other.Make();
  ASSERT_EQ(rekeyed->RegisterPin(pin), 0);
  for (const char* code : {"A1", "B2", "C3"}) {
    // code[1] - '0' gives fills 1, 2 and 3, the same keys as SetUp.
    ASSERT_EQ(rekeyed->AddKey(pin, Key(code, static_cast<std::uint8_t>(code[1] - '0'))), 0);
    ASSERT_EQ(rekeyed->AddService(pin, Service(code)), 0);
  }
  ASSERT_EQ(rekeyed->ChangePin(pin, otherPin), 0);
  const std::string names[] = {kKeyFileName, kServiceFileName, kAuthFileName};
  const std::string marker = StoreWorld::StoreDir() + "/" + kPinChangeMarkerName;

  struct Case {
    const char* name;
    int stagedFiles;         // how many of key, service, auth were staged
    const char* markerText;  // null: no marker
    bool newPinOpens;
  };
  const Case cases[] = {
      {"stopped while staging", 2, nullptr, false},
      {"stopped while writing the marker", 3, "RAVO PIN", false},
      {"stopped right after the marker", 3, "RAVO PIN CHANGE DECIDED\n", true},
      {"stopped after two renames", 1, "RAVO PIN CHANGE DECIDED\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreWorld w;
    w.CreateDirectories();
    auto s = w.Make();
    ASSERT_EQ(s->RegisterPin(pin), 0);
    for (const char* code : {"A1", "B2", "C3"}) {
      ASSERT_EQ(s->AddKey(pin, Key(code, static_cast<std::uint8_t>(code[1] - '0'))), 0);
      ASSERT_EQ(s->AddService(pin, Service(code)), 0);
    }
    // For stagedFiles 1, key and service go straight to their final paths and only auth is staged;
    // otherwise the first stagedFiles of key, service and auth are staged, e.g. 2 stages key and
    // service but not auth.
    for (int i = 0; i < 3; ++i) {
      const std::string finalPath = StoreWorld::StoreDir() + "/" + names[i];
      const Bytes newContent = *other.files.Contents(finalPath);
      if (c.stagedFiles == 1 && i < 2) {
        w.files.AddFile(finalPath, newContent);  // already renamed
      } else if (i < c.stagedFiles || c.stagedFiles == 1) {
        w.files.AddFile(finalPath + kStagedSuffix, newContent);
      }
    }
    if (c.markerText != nullptr)
      w.files.AddFile(marker, ToBytes(c.markerText));

    auto next = w.Make();
    ASSERT_EQ(next->FilesExist(), 1);
    // Only a marker holding the full decided text makes the new PIN open; no marker or a cut-short
    // marker leaves the old PIN.
    const PinKey& opens = c.newPinOpens ? otherPin : pin;
    const PinKey& refused = c.newPinOpens ? pin : otherPin;
    EXPECT_EQ(next->LoadKeys(refused), -1);
    ASSERT_EQ(next->LoadKeys(opens), 0);
    ASSERT_EQ(next->LoadServices(opens), 0);
    EXPECT_EQ(next->KeyCount(), 3);
    EXPECT_EQ(ServiceCodes(*next), (std::vector<std::string>{"A1", "B2", "C3"}));
    // Four names remain, the three store files and the creation marker, so staged copies and the
    // change marker are gone.
    EXPECT_EQ(w.files.List(StoreWorld::StoreDir()).size(), 4u) << "staging cleared";
  }
}

// Staged copies plus a decided marker would let the next load finish a change; with the marker
// read-only the wipe reports -1, and once it can go, nothing of the store comes back.
TEST_F(TokenStoreTest, WipeDoesNotLetAStagedChangeBringTheStoreBack) {
  const std::string marker = StoreWorld::StoreDir() + "/" + kPinChangeMarkerName;
  world.files.AddFile(store->KeyPath() + kStagedSuffix, FileOf(store->KeyPath()));
  world.files.AddFile(store->ServicePath() + kStagedSuffix, FileOf(store->ServicePath()));
  world.files.AddFile(store->AuthPath() + kStagedSuffix, FileOf(store->AuthPath()));
  world.files.AddFile(marker, ToBytes("RAVO PIN CHANGE DECIDED\n"));
  world.files.SetReadOnly(marker);
  EXPECT_EQ(store->Wipe(), -1) << "the marker cannot go, so the wipe must not pretend";

  world.files.SetReadOnly(marker, false);
  ASSERT_EQ(store->Wipe(), 0);
  EXPECT_EQ(world.Make()->FilesExist(), 0);
  EXPECT_EQ(world.files.List(StoreWorld::StoreDir()),
            std::vector<std::string>{kCreationMarkerName});
}

// withCount writes a count header, copies up to three real blocks from the good file and
// zero-fills the rest, plus extra bytes; e.g. withCount(3, 2, kKeyBlockSize - 1) has two real
// blocks and a third one byte short.
TEST_F(TokenStoreTest, LoadRefusesOddFilesAndKeepsTheList) {
  const Bytes good = FileOf(store->KeyPath());  // count 3, three blocks
  auto withCount = [&](std::int32_t count, std::size_t blocks, std::size_t extra = 0) {
    Bytes b(4 + blocks * kKeyBlockSize + extra, 0);
    std::copy(good.begin() + 4, good.begin() + 4 + std::min<std::size_t>(blocks, 3) * kKeyBlockSize,
              b.begin() + 4);
    WriteInt32(b.data(), count);
    return b;
  };
  struct Case {
    const char* name;
    Bytes content;
    int expected;
  };
  // Codes: -3 under four bytes, -4 negative count, -5 when the size is not 4 plus count blocks, -6
  // when the size fits but a zero-filled block does not decrypt.
  const Case cases[] = {
      {"empty file", Bytes{}, -3},
      {"three bytes", Bytes{1, 0, 0}, -3},
      {"negative count", withCount(-1, 3), -4},
      {"most negative count", withCount(INT32_MIN, 3), -4},
      {"count beyond the records", withCount(4, 3), -5},
      {"last record cut short", withCount(3, 2, kKeyBlockSize - 1), -5},
      {"huge count", withCount(INT32_MAX, 3), -5},
      // A count that lost a record would otherwise drop the last key without a word.
      {"records past the count", withCount(2, 3), -5},
      {"a byte past the last record", withCount(3, 3, 1), -5},
      {"a record that does not decrypt to one", withCount(3, 2, kKeyBlockSize), -6},
  };
  // Loads first, so each refused file below must leave a list of three.
  ASSERT_EQ(store->LoadKeys(pin), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.files.AddFile(store->KeyPath(), c.content);
    EXPECT_EQ(store->LoadKeys(pin), c.expected);
    EXPECT_EQ(store->KeyCount(), 3) << "the list is left as it was";
    EXPECT_EQ(store->HasKey("C3"), 1);
  }

  // A zero count with no blocks is a valid empty list.
  world.files.AddFile(store->KeyPath(), withCount(0, 0));
  EXPECT_EQ(store->LoadKeys(pin), 0);
  EXPECT_EQ(store->KeyCount(), 0);
}

// A wrong PIN gives -1 and a missing file -2, and both keep the three keys already loaded.
TEST_F(TokenStoreTest, LoadWithWrongPinOrMissingFile) {
  auto s = world.Make();
  ASSERT_EQ(s->LoadKeys(pin), 0);
  EXPECT_EQ(s->LoadKeys(otherPin), -1);
  EXPECT_EQ(s->KeyCount(), 3);
  world.files.Remove(store->KeyPath());
  EXPECT_EQ(s->LoadKeys(pin), -2);
  EXPECT_EQ(s->KeyCount(), 3);
}

TEST_F(TokenStoreTest, ListsOfDifferentLengthsNeverPairAServiceWithAnotherSeed) {
  // A stop between the two saves of an issuance (key saved, service not) and of a removal
  // (key removed, service not).
  auto s = world.Make();
  ASSERT_EQ(s->LoadKeys(pin), 0);
  ASSERT_EQ(s->LoadServices(pin), 0);
  ASSERT_EQ(s->AddKey(pin, Key("D4", 4)), 0);
  ASSERT_EQ(s->RemoveKey(pin, "A1"), 0);

  auto next = world.Make();
  ASSERT_EQ(next->LoadKeys(pin), 0);
  ASSERT_EQ(next->LoadServices(pin), 0);
  EXPECT_EQ(ServiceCodes(*next), (std::vector<std::string>{"B2", "C3"}));
  EXPECT_EQ(next->KeyCount(), 2);
  EXPECT_EQ(next->HasKey("D4"), 0);
  // Position by position, the key of each shown service is its own.
  ServiceRecord service{};
  KeyRecord key{};
  // Fill i + 2 holds because B2 (fill 2) is at position 0 and C3 (fill 3) at position 1.
  for (int i = 0; next->ServiceAt(i, service) == 0; ++i) {
    ASSERT_EQ(next->FindKey(ServiceCodeOf(service), key), 0);
    EXPECT_EQ(key, Key(ServiceCodeOf(service), static_cast<std::uint8_t>(i + 2)));
  }
}

// Keys end as A1..G7 and services as A1, C3, G7, E5, H8; only A1, C3, G7 and E5 are in both, in
// service-file order. The fill of D4..G7 is the letter's char value, hence Key("E5", 'E').
TEST_F(TokenStoreTest, PairingKeepsEachListsOrderWhicheverListLoadsFirst) {
  // Lists that differ in the middle and in order: only codes in both stay, each list in its own
  // order, and every kept key is still its own.
  for (const auto& code : {"D4", "E5", "F6", "G7"})
    ASSERT_EQ(store->AddKey(pin, Key(code, static_cast<std::uint8_t>(code[0]))), 0);
  for (const auto& code : {"G7", "E5", "H8"})
    ASSERT_EQ(store->AddService(pin, Service(code)), 0);
  ASSERT_EQ(store->RemoveService(pin, "B2"), 0);
  for (const bool keysFirst : {true, false}) {
    SCOPED_TRACE(keysFirst ? "keys first" : "services first");
    auto next = world.Make();
    ASSERT_EQ(keysFirst ? next->LoadKeys(pin) : next->LoadServices(pin), 0);
    ASSERT_EQ(keysFirst ? next->LoadServices(pin) : next->LoadKeys(pin), 0);
    EXPECT_EQ(ServiceCodes(*next), (std::vector<std::string>{"A1", "C3", "G7", "E5"}));
    EXPECT_EQ(next->KeyCount(), 4);
    for (const char* gone : {"B2", "D4", "F6", "H8"})
      EXPECT_EQ(next->HasKey(gone), 0) << gone;
    KeyRecord key{};
    ASSERT_EQ(next->FindKey("E5", key), 0);
    EXPECT_EQ(key, Key("E5", 'E'));
    ASSERT_EQ(next->FindKey("C3", key), 0);
    EXPECT_EQ(key, Key("C3", 3));
  }
}

// Seventy N codes make 73 records; with every rename failing, both removals of N35 return -1 and
// leave order and key in place.
TEST_F(TokenStoreTest, ManyRecordsKeepTheirPositionsThroughAddsAndAFailedRemoval) {
  // Enough records for the lists to grow their storage several times.
  std::vector<std::string> expected{"A1", "B2", "C3"};
  for (int i = 0; i < 70; ++i) {
    const std::string code = "N" + std::to_string(i);
    ASSERT_EQ(store->AddKey(pin, Key(code, static_cast<std::uint8_t>(i))), 0);
    ASSERT_EQ(store->AddService(pin, Service(code)), 0);
    expected.push_back(code);
  }
  world.files.FailNth(Op::kRename, 1, /*sticky=*/true);
  EXPECT_EQ(store->RemoveService(pin, "N35"), -1);
  EXPECT_EQ(store->RemoveKey(pin, "N35"), -1);
  EXPECT_EQ(ServiceCodes(*store), expected);
  KeyRecord key{};
  ASSERT_EQ(store->FindKey("N35", key), 0);
  EXPECT_EQ(key, Key("N35", 35));
  world.files.ClearFaults();

  ASSERT_EQ(store->RemoveKey(pin, "N35"), 0);
  ASSERT_EQ(store->RemoveService(pin, "N35"), 0);
  // N35 sits at index 3 + 35 = 38; after its removal N36 moves there with its own key, fill 36.
  expected.erase(expected.begin() + 3 + 35);
  auto next = world.Make();
  ASSERT_EQ(next->LoadKeys(pin), 0);
  ASSERT_EQ(next->LoadServices(pin), 0);
  EXPECT_EQ(ServiceCodes(*next), expected);
  ServiceRecord service{};
  ASSERT_EQ(next->ServiceAt(3 + 35, service), 0);
  EXPECT_EQ(ServiceCodeOf(service), "N36");
  ASSERT_EQ(next->FindKey("N36", key), 0);
  EXPECT_EQ(key, Key("N36", 36));
}

// Calls counts rename attempts, so one more shows the key file was rewritten even though ZZ9 was
// not in it.
TEST_F(TokenStoreTest, RemoveRewritesTheFileEvenForAnUnknownCode) {
  const int renames = world.files.Calls(Op::kRename);
  EXPECT_EQ(store->RemoveKey(pin, "ZZ9"), 0);
  EXPECT_EQ(world.files.Calls(Op::kRename), renames + 1);
  EXPECT_EQ(store->KeyCount(), 3);
  EXPECT_EQ(store->RemoveService(pin, "B2"), 0);
  auto next = world.Make();
  ASSERT_EQ(next->LoadServices(pin), 0);
  EXPECT_EQ(ServiceCodes(*next), (std::vector<std::string>{"A1", "C3"}));
}

// Every rename fails from here on; each add or remove returns -1 and the lists in memory stay as
// they were.
TEST_F(TokenStoreTest, FailedSaveLeavesMemoryAsBefore) {
  world.files.FailNth(Op::kRename, 1, /*sticky=*/true);
  EXPECT_EQ(store->AddKey(pin, Key("D4", 4)), -1);
  EXPECT_EQ(store->HasKey("D4"), 0);
  EXPECT_EQ(store->RemoveService(pin, "B2"), -1);
  EXPECT_EQ(ServiceCodes(*store), (std::vector<std::string>{"A1", "B2", "C3"}));
  EXPECT_EQ(store->RemoveKey(pin, "A1"), -1);
  EXPECT_EQ(store->KeyCount(), 3);
  KeyRecord first{};
  ASSERT_EQ(store->FindKey("A1", first), 0);
  EXPECT_EQ(first, Key("A1", 1));
}

// A wrong PIN refuses both a plain save and an add with -2, and the key file bytes stay unchanged.
TEST_F(TokenStoreTest, SaveUnderAWrongPinIsRefused) {
  const Bytes before = FileOf(store->KeyPath());
  EXPECT_EQ(store->SaveKeys(otherPin), -2);
  EXPECT_EQ(store->AddService(otherPin, Service("D4")), -2);
  EXPECT_EQ(FileOf(store->KeyPath()), before);
  EXPECT_EQ(store->HasKey("D4"), 0);
}

TEST_F(TokenStoreTest, LookupsCompareWholeCodesExactly) {
  KeyRecord key{};
  ServiceRecord service{};
  EXPECT_EQ(store->FindKey("B2", key), 0);
  EXPECT_EQ(key, Key("B2", 2));
  // Case, prefix, trailing space, extra character and empty code all miss.
  for (const char* code : {"b2", "B", "B2 ", "B22", ""}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(store->FindKey(code, key), -1);
    EXPECT_EQ(store->FindService(code, service), -1);
    EXPECT_EQ(store->HasKey(code), 0);
  }
  // With three services, valid positions are 0 to 2; -1 and 3 both give -1.
  EXPECT_EQ(store->ServiceAt(-1, service), -1);
  EXPECT_EQ(store->ServiceAt(3, service), -1);
  ASSERT_EQ(store->ServiceAt(2, service), 0);
  EXPECT_EQ(ServiceCodeOf(service), "C3");
}

// UpdateService changes memory only and returns -1 for an unknown code; the service file is
// unchanged until the next rewrite of the list.
TEST_F(TokenStoreTest, UpdateServiceChangesMemoryOnly) {
  const Bytes before = FileOf(store->ServicePath());
  ServiceRecord updated = Service("A1");
  SetOtpState(updated, "202612061205", 3);
  EXPECT_EQ(store->UpdateService("A1", updated), 0);
  EXPECT_EQ(store->UpdateService("Q7", updated), -1);
  EXPECT_EQ(FileOf(store->ServicePath()), before);
  ServiceRecord seen{};
  ASSERT_EQ(store->FindService("A1", seen), 0);
  EXPECT_EQ(GenerationCounterOf(seen), 3);

  // It reaches the file with the next rewrite of the list.
  ASSERT_EQ(store->AddService(pin, Service("D4")), 0);
  auto next = world.Make();
  ASSERT_EQ(next->LoadServices(pin), 0);
  ASSERT_EQ(next->FindService("A1", seen), 0);
  EXPECT_EQ(LastOtpTimeOf(seen), "202612061205");
}

// The icon directory does not exist before the first WriteLogo; a second write to the same name
// replaces the content rather than appending.
TEST_F(TokenStoreTest, WriteLogo) {
  const std::string path = StoreWorld::IconDir() + "/A1.bmp";
  EXPECT_FALSE(world.files.Exists(StoreWorld::IconDir()));
  ASSERT_EQ(store->WriteLogo("A1.bmp", AsBytes("first")), 0);
  ASSERT_EQ(store->WriteLogo("A1.bmp", AsBytes("2nd")), 0);
  EXPECT_EQ(world.files.Contents(path), ToBytes("2nd"));

  // Names with a parent step, a slash, an empty name or an embedded NUL are refused, and nothing
  // else appears in the icon directory.
  for (const std::string_view name :
       {std::string_view("../A1.bmp"), std::string_view("x/A1.bmp"), std::string_view(".."),
        std::string_view(""), std::string_view("A1\0.bmp", 7)}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(store->WriteLogo(name, AsBytes("x")), -1);
  }
  EXPECT_EQ(world.files.List(StoreWorld::IconDir()), std::vector<std::string>{"A1.bmp"});

  world.files.SetReadOnly(StoreWorld::IconDir());
  EXPECT_EQ(store->WriteLogo("B2.bmp", AsBytes("x")), -1);
}

// The store is built by hand with its own root; CreateDirectories makes every missing parent below
// /home/u.
TEST(TokenStoreDirectories, CreatesMissingParentsAndTheMarkerOnce) {
  FakeFileSystem files;
  FakeNetAdapters adapters;
  FixedClock clock;
  TokenStore store(files, adapters, clock, "/home/u/.local/share/ravo/res",
                   "/home/u/.local/share/ravo/ico");
  files.AddDirectory("/home/u");
  ASSERT_EQ(store.CreateDirectories(), 0);
  EXPECT_TRUE(files.IsDirectory("/home/u/.local/share/ravo/res"));
  const std::string marker = std::string("/home/u/.local/share/ravo/res/") + kCreationMarkerName;
  const auto first = files.Status(marker);
  ASSERT_TRUE(first.has_value());

  // The fake clock moves on, so any rewrite of the marker would show a later modifyTime.
  files.SetNow(files.Now() + 1000);
  ASSERT_EQ(store.CreateDirectories(), 0) << "existing directories are fine";
  EXPECT_EQ(files.Status(marker)->modifyTime, first->modifyTime) << "never written again";

  // A read-only /home/u stops the creation of /home/u/other, so CreateDirectories returns -1.
  files.SetReadOnly("/home/u");
  TokenStore elsewhere(files, adapters, clock, "/home/u/other/res", "/home/u/other/ico");
  EXPECT_EQ(elsewhere.CreateDirectories(), -1);
}

}  // namespace
}  // namespace ravo::test
