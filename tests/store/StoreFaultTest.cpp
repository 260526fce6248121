// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StoreWorld.h"

// Every write, sync, close, rename, create, removal and directory sync of each saving operation
// is made to fail in turn, and the program is stopped after each change in turn; afterwards a
// new store on the same disk must open with the old or the new content under the matching PIN.

namespace ravo::test {
namespace {

using Op = FakeFileSystem::Op;

// kOldPin is the PIN the loaded store is built with; kNewPin is the PIN ChangePin moves it to.
const PinKey kOldPin{std::string_view("135792")};
const PinKey kNewPin{std::string_view("8642097531")};

// The seed is filled with the code's first byte, so keys with different codes differ throughout
// and can be compared exactly after a reload.
KeyRecord Key(std::string_view code) {
  return MakeKeyRecord(code, Bytes(kOtpSeedSize, static_cast<std::uint8_t>(code[0])), "SN", "D");
}
ServiceRecord Service(std::string_view code) {
  return MakeServiceRecord(code, "N", "H");
}

// Holding the world behind a pointer keeps it at one address while a Fixture is moved out of the
// builders below, so the store made from it and the world stay paired.
struct Fixture {
  std::unique_ptr<StoreWorld> world = std::make_unique<StoreWorld>();
  std::unique_ptr<TokenStore> store;
};

Fixture EmptyStore() {
  Fixture f;
  f.world->CreateDirectories();
  f.store = f.world->Make();
  return f;
}

// The running program's main store: PIN registered, two services, both lists loaded.
Fixture LoadedStore() {
  Fixture f = EmptyStore();
  EXPECT_EQ(f.store->RegisterPin(kOldPin), 0);
  for (const char* code : {"A1", "B2"}) {
    EXPECT_EQ(f.store->AddKey(kOldPin, Key(code)), 0);
    EXPECT_EQ(f.store->AddService(kOldPin, Service(code)), 0);
  }
  // A second store, which reads back what the first one saved, stands for the running program; the
  // store that did the writing is dropped.
  auto main = f.world->Make();
  EXPECT_EQ(main->LoadAuth(), 0);
  EXPECT_EQ(main->LoadKeys(kOldPin), 0);
  EXPECT_EQ(main->LoadServices(kOldPin), 0);
  f.store = std::move(main);
  return f;
}

// make builds the starting state, run performs the saving call once, and check judges the disk
// afterwards through a fresh store.
struct Operation {
  const char* name;
  std::function<Fixture()> make;
  std::function<int(TokenStore&)> run;
  // Checks a new store on the disk after the operation returned `result` on `running`.
  std::function<void(StoreWorld&, int result, TokenStore& running)> check;
};

// The disk must hold either the old two keys or all three, with B2 intact byte for byte. A 0
// result requires C3 to be there; a failure requires the running store still to count two keys.
void CheckKeys(StoreWorld& world, int result, TokenStore& running) {
  auto fresh = world.Make();
  ASSERT_EQ(fresh->LoadKeys(kOldPin), 0);
  const bool added = fresh->HasKey("C3") == 1;
  EXPECT_EQ(fresh->KeyCount(), added ? 3 : 2);
  KeyRecord k{};
  ASSERT_EQ(fresh->FindKey("B2", k), 0);
  EXPECT_EQ(k, Key("B2"));
  if (added) {
    ASSERT_EQ(fresh->FindKey("C3", k), 0);
    EXPECT_EQ(k, Key("C3"));
  }
  if (result == 0) {
    EXPECT_TRUE(added) << "reported saved";
  } else {
    EXPECT_EQ(running.KeyCount(), 2) << "memory as before a failed save";
  }
}

// The service list must match the list before or after the add as a whole, in order, and a result
// of 0 requires the list after.
void CheckServices(StoreWorld& world, int result, TokenStore&) {
  auto fresh = world.Make();
  ASSERT_EQ(fresh->LoadServices(kOldPin), 0);
  const auto codes = ServiceCodes(*fresh);
  const std::vector<std::string> before{"A1", "B2"}, after{"A1", "B2", "C3"};
  EXPECT_TRUE(codes == before || codes == after);
  if (result == 0) {
    EXPECT_EQ(codes, after);
  }
}

// LoadAuth returning -1 is accepted, which covers the registration not having reached the disk.
// Any other failure would mean a partly written authentication file.
void CheckRegistered(StoreWorld& world, int result, TokenStore&) {
  auto fresh = world.Make();
  const int loaded = fresh->LoadAuth();
  EXPECT_TRUE(loaded == 0 || loaded == -1) << "never a short authentication file: " << loaded;
  if (loaded == 0) {
    EXPECT_EQ(fresh->VerifyPin(kOldPin), 0);
    EXPECT_EQ(fresh->CheckDevice(), 0);
  }
  if (result == 0) {
    EXPECT_EQ(loaded, 0);
  }
}

void CheckPinChanged(StoreWorld& world, int result, TokenStore&) {
  auto fresh = world.Make();
  EXPECT_EQ(fresh->FilesExist(), 1);
  const bool oldOpens = fresh->VerifyPin(kOldPin) == 0;
  const bool newOpens = fresh->VerifyPin(kNewPin) == 0;
  // If both PINs opened, or neither, the disk would be in a mixed state.
  ASSERT_NE(oldOpens, newOpens) << "exactly one PIN opens the store";
  const PinKey& pin = newOpens ? kNewPin : kOldPin;
  ASSERT_EQ(fresh->LoadKeys(pin), 0);
  ASSERT_EQ(fresh->LoadServices(pin), 0);
  EXPECT_EQ(ServiceCodes(*fresh), (std::vector<std::string>{"A1", "B2"}));
  KeyRecord k{};
  ASSERT_EQ(fresh->FindKey("A1", k), 0);
  EXPECT_EQ(k, Key("A1"));
  EXPECT_EQ(fresh->CheckDevice(), 0);
  // Once a fresh store has opened, no marker of a PIN change in progress may be left in the store
  // folder.
  EXPECT_FALSE(world.files.Exists(StoreWorld::StoreDir() + "/" + kPinChangeMarkerName));
  // 0 and -5 are accepted only when the new PIN opens. Any other result must be -4, and then the
  // old PIN must open.
  if (result == 0 || result == -5) {
    EXPECT_TRUE(newOpens) << "result " << result;
  } else {
    EXPECT_EQ(result, -4);
    EXPECT_TRUE(oldOpens) << "result " << result;
  }
}

std::vector<Operation> Operations() {
  return {
      {"SaveKeys", LoadedStore, [](TokenStore& s) { return s.AddKey(kOldPin, Key("C3")); },
       CheckKeys},
      {"SaveServices", LoadedStore,
       [](TokenStore& s) { return s.AddService(kOldPin, Service("C3")); }, CheckServices},
      {"RegisterPin", EmptyStore, [](TokenStore& s) { return s.RegisterPin(kOldPin); },
       CheckRegistered},
      {"ChangePin", LoadedStore, [](TokenStore& s) { return s.ChangePin(kOldPin, kNewPin); },
       CheckPinChanged},
  };
}

// kAllOps and kOpNames are paired by index, so each name must stay at the same position as its Op.
constexpr Op kAllOps[] = {Op::kCreate, Op::kWrite,   Op::kSync,       Op::kClose, Op::kRename,
                          Op::kRemove, Op::kDirSync, Op::kAppendOpen, Op::kMkdir};
constexpr const char* kOpNames[] = {"create", "write",    "sync",        "close", "rename",
                                    "remove", "dir sync", "append open", "mkdir"};

TEST(StoreFaults, EveryFailingFileCallLeavesAnOpenableStore) {
  for (const Operation& op : Operations()) {
    for (std::size_t k = 0; k < std::size(kAllOps); ++k) {
      // How often the operation makes this call when nothing fails.
      Fixture dry = op.make();
      dry.world->files.ClearFaults();
      ASSERT_EQ(op.run(*dry.store), 0) << op.name;
      // If the operation never makes this call, calls is 0 and the loop below runs no case.
      const int calls = dry.world->files.Calls(kAllOps[k]);

      // Each run fails only the nth call of this kind. For example, three writes give three runs,
      // each failing a different write.
      for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(std::string(op.name) + ": " + kOpNames[k] + " #" + std::to_string(n));
        Fixture f = op.make();
        f.world->files.ClearFaults();
        f.world->files.FailNth(kAllOps[k], n);
        const int result = op.run(*f.store);
        // Faults are cleared before the check, so the fresh store reads the disk as it would after
        // a restart.
        f.world->files.ClearFaults();
        op.check(*f.world, result, *f.store);
      }
    }
  }
}

TEST(StoreFaults, StoppingAfterAnyChangeLeavesAnOpenableStore) {
  for (const Operation& op : Operations()) {
    Fixture dry = op.make();
    dry.world->files.ClearFaults();
    ASSERT_EQ(op.run(*dry.store), 0) << op.name;
    // Every kind of call counts as a change. The sum is how many stopping points the operation
    // has.
    int changes = 0;
    for (const Op o : kAllOps)
      changes += dry.world->files.Calls(o);

    // n starts at 0, which stops before any change. With 5 changes this gives 6 runs, from nothing
    // done to everything done.
    for (int n = 0; n <= changes; ++n) {
      SCOPED_TRACE(std::string(op.name) + ": stopped after " + std::to_string(n) + " of " +
                   std::to_string(changes) + " changes");
      Fixture f = op.make();
      f.world->files.ClearFaults();
      f.world->files.StopAfter(n);
      const int result = op.run(*f.store);
      f.world->files.ClearFaults();  // the next start
      op.check(*f.world, result, *f.store);
    }
  }
}

TEST(StoreFaults, FullDiskDuringPinChangeKeepsTheOldPin) {
  Fixture f = LoadedStore();
  // Sticky means every write from the first one on fails, as on a full disk.
  f.world->files.FailNth(Op::kWrite, 1, /*sticky=*/true);
  // -4 is the result that CheckPinChanged ties to an abandoned change, where the old PIN must
  // still open.
  EXPECT_EQ(f.store->ChangePin(kOldPin, kNewPin), -4);
  f.world->files.ClearFaults();
  EXPECT_EQ(f.store->VerifyPin(kOldPin), 0);
  EXPECT_EQ(f.world->files.List(StoreWorld::StoreDir()).size(), 4u) << "no staged file is left";
  // The running program can go on with its old PIN.
  EXPECT_EQ(f.store->AddKey(kOldPin, Key("C3")), 0);
}

}  // namespace
}  // namespace ravo::test
