// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "FakeFileSystem.h"
#include "FlowDoubles.h"
#include "Korean.h"
#include "TestApp.h"
#include "app/ScreenFlow.h"
#include "app/Texts.h"

namespace ravo {
namespace {

using testing::ProgramEnded;
using testing::TestApp;

// Each test gets a fresh app and fresh fake views; Exists looks at the real disk under the app's
// store path.
class ScreenFlowTest : public ::testing::Test {
 protected:
  bool Exists(const char* file) const { return std::filesystem::exists(app.StorePath(file)); }

  // A store under PIN 135790 with one service, on disk.
  void RegisterOneService() {
    // The key and the service share code 1001, so the service pairs with its key; an ASSERT
    // failing here leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    auto seeded = app.RegisteredStore(u"135790");
    const PinKey key(u"135790");
    std::uint8_t seed[64] = {1, 2, 3};
    ASSERT_EQ(seeded->AddKey(key, MakeKeyRecord("1001", ByteView(seed, 64), "SN", "20301231")), 0);
    ASSERT_EQ(seeded->AddService(key, MakeServiceRecord("1001", "name", "help")), 0);
  }

  TestApp app;
  FakeViews views;
};

// The PIN is registered by registerStore before the registration screen returns it; the list then
// opens with that PIN and no keys, and StorePresent stays false since no store existed when the
// flow began.
TEST_F(ScreenFlowTest, FirstUseRegistersAPinThenShowsTheList) {
  auto store = app.MakeStore();
  views.registerResult = u"135790";
  views.registerStore = [&](const std::u16string& pin) {
    // What the registration screen does before it returns the PIN.
    ASSERT_EQ(store->RegisterPin(PinKey(pin)), 0);
  };
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.shown, (std::vector<std::string>{"intro", "register", "list"}));
  EXPECT_TRUE(std::filesystem::is_directory(app.context.paths.StoreDirectory()));
  EXPECT_EQ(views.listPins, (std::vector<std::u16string>{u"135790"}));
  EXPECT_EQ(views.keysSeen, (std::vector<int>{0}));
  EXPECT_TRUE(flow.Started());
  EXPECT_FALSE(flow.StorePresent());
  EXPECT_TRUE(app.ui.Messages().empty());
}

// With the key and service files removed, only the authentication file remains; the flow removes
// it without any message and goes to registration, where the user quits.
TEST_F(ScreenFlowTest, AStoreWithOnlyItsAuthenticationFileIsWipedSilently) {
  app.RegisteredStore(u"135790");
  std::filesystem::remove(app.StorePath(kKeyFileName));
  std::filesystem::remove(app.StorePath(kServiceFileName));
  auto store = app.MakeStore();
  views.registerResult = std::nullopt;  // the user then quits at the registration
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.shown, (std::vector<std::string>{"intro", "register"}));
  EXPECT_FALSE(Exists(kAuthFileName));
  EXPECT_TRUE(app.ui.Messages().empty());
}

// Swapping the adapter for one with another address breaks the store's binding; once the
// damaged-store message is acknowledged the program ends with failure and none of the three files
// remains under its name.
TEST_F(ScreenFlowTest, AStoreFromAnotherMachineIsWipedAndTheProgramEnds) {
  app.RegisteredStore(u"135790");
  app.adapters.Clear();
  app.adapters.Add(3, "eth1", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  auto store = app.MakeStore();
  app.ui.Answer(MsgResult::kOk, Korean(TextId::kDamagedStoreMessage));
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitFailure);
  EXPECT_EQ(views.shown, (std::vector<std::string>{"intro"}));
  EXPECT_FALSE(Exists(kAuthFileName));
  EXPECT_FALSE(Exists(kKeyFileName));
  EXPECT_FALSE(Exists(kServiceFileName));
}

// When no adapter can be read the identity is unknown rather than different, so the program ends
// with failure and all three files stay where they are.
TEST_F(ScreenFlowTest, AnUnreadableIdentityKeepsTheStoreAndEndsWithAFailure) {
  app.RegisteredStore(u"135790");
  app.adapters.Unavailable();
  auto store = app.MakeStore();
  app.ui.Answer(MsgResult::kOk, Korean(TextId::kNoDeviceIdentityMessage));
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitFailure);
  EXPECT_TRUE(Exists(kAuthFileName));
  EXPECT_TRUE(Exists(kKeyFileName));
  EXPECT_TRUE(Exists(kServiceFileName));
}

TEST_F(ScreenFlowTest, APresentStoreGoesThroughThePinCheckAndLoadsTheLists) {
  ASSERT_NO_FATAL_FAILURE(RegisterOneService());

  auto store = app.MakeStore();
  views.checkResult = u"135790";
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.shown, (std::vector<std::string>{"intro", "check", "list"}));
  EXPECT_EQ(views.keysSeen, (std::vector<int>{1}));
  EXPECT_EQ(flow.CurrentPin(), u"135790");
}

// A damaged key file is no empty store: the user is warned, the damaged bytes are kept aside and
// the list opens with what is still whole (the registration prompt would otherwise follow).
TEST_F(ScreenFlowTest, ADamagedKeyFileIsWarnedAboutKeptAsideAndWhatIsWholeIsListed) {
  // Two keys with their services are written, then one byte is cut from the key file's end so its
  // last record no longer reads; the cut bytes are read before the flow runs so the copy kept
  // aside can be compared with them, and the list later sees one key.
  auto seeded = app.RegisteredStore(u"135790");
  const PinKey key(u"135790");
  std::uint8_t seed[64] = {1, 2, 3};
  for (const char* code : {"1001", "2002"}) {
    ASSERT_EQ(seeded->AddKey(key, MakeKeyRecord(code, ByteView(seed, 64), "SN", "20301231")), 0);
    ASSERT_EQ(seeded->AddService(key, MakeServiceRecord(code, "name", "help")), 0);
  }
  const std::string keyFile = app.StorePath(kKeyFileName);
  std::filesystem::resize_file(keyFile, std::filesystem::file_size(keyFile) - 1);
  std::ifstream in(keyFile, std::ios::binary);
  const std::string damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto store = app.MakeStore();
  views.checkResult = u"135790";
  app.ui.Answer(MsgResult::kOk, Korean(TextId::kDamagedListMessage));
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.shown, (std::vector<std::string>{"intro", "check", "list"}));
  EXPECT_EQ(views.keysSeen, (std::vector<int>{1}));
  ASSERT_EQ(app.ui.Messages().size(), 1u);
  EXPECT_EQ(app.ui.Messages()[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(app.ui.Messages()[0].buttons, MsgButtons::kOk);
  // The copy has the plain .damaged name, with no number, because no earlier copy exists.
  std::ifstream copy(keyFile + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>()),
            damaged);
}

// With no PIN returned from the check, the flow ends with a normal exit and the check is the last
// screen shown.
TEST_F(ScreenFlowTest, CancelledPinScreensEndTheProgramAsTheUsersQuit) {
  {
    app.RegisteredStore(u"135790");
    auto store = app.MakeStore();
    views.checkResult = std::nullopt;
    ScreenFlow flow(app.ui, views, *store);
    EXPECT_EQ(RunFlow(flow), kExitOk);
    EXPECT_EQ(views.shown.back(), "check");
  }
}

// Each Ok shows the list again; an empty new PIN keeps the last one, so the third showing still
// gets 246801, and the list cancels once listResults runs out.
TEST_F(ScreenFlowTest, ClosingTheListWithOkShowsItAgainWithTheLatestPin) {
  app.RegisteredStore(u"135790");
  auto store = app.MakeStore();
  views.checkResult = u"135790";
  views.listResults = {{DialogResult::kOk, u"246801"}, {DialogResult::kOk, u""}};
  ScreenFlow flow(app.ui, views, *store);
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.listPins, (std::vector<std::u16string>{u"135790", u"246801", u"246801"}));
}

// Start called from inside the intro must not begin a second run, and Start after the flow has
// ended runs nothing, so the intro appears once.
TEST_F(ScreenFlowTest, TheFirstUpdateRunsTheFlowOnce) {
  app.RegisteredStore(u"135790");
  auto store = app.MakeStore();
  views.checkResult = u"135790";
  ScreenFlow flow(app.ui, views, *store);
  // The framework updates the view again while the intro is showing.
  views.duringIntro = [&] { flow.Start(); };
  EXPECT_EQ(RunFlow(flow), kExitOk);
  views.duringIntro = nullptr;
  flow.Start();  // after the list: nothing runs again
  EXPECT_EQ(std::count(views.shown.begin(), views.shown.end(), "intro"), 1);
}

// With an idle time of 7, two locks are thrown from the list; each returns the flow to the PIN
// check with no keys and an empty PIN, and the right PIN reloads the one key, so the idle watch
// alternates between 7 for each list and 0 for each check.
TEST_F(ScreenFlowTest, TheIdleLockForgetsTheSessionAndTheRightPinOpensTheListAgain) {
  ASSERT_NO_FATAL_FAILURE(RegisterOneService());

  auto store = app.MakeStore();
  views.checkResult = u"135790";
  views.locksLeft = 2;
  std::vector<std::pair<int, std::u16string>> atChecks;  // keys and PIN the flow holds
  ScreenFlow flow(app.ui, views, *store, 7);
  views.duringCheck = [&] { atChecks.emplace_back(store->KeyCount(), flow.CurrentPin()); };
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.shown,
            (std::vector<std::string>{"intro", "check", "list", "check", "list", "check", "list"}));
  // Nothing of the session is held while the PIN is asked again; the lists come back after it.
  EXPECT_EQ(atChecks, (std::vector<std::pair<int, std::u16string>>{{0, u""}, {0, u""}, {0, u""}}));
  EXPECT_EQ(views.keysSeen, (std::vector<int>{1, 1, 1}));
  // Watched only while the list is up, never during a PIN check.
  EXPECT_EQ(app.ui.IdleWatches(), (std::vector<int>{7, 0, 7, 0, 7, 0}));
}

// After the lock, the second check takes its answer from laterCheckResults and gets no PIN, so the
// program ends normally with the PIN still cleared.
TEST_F(ScreenFlowTest, CancellingThePinCheckAfterTheLockEndsTheProgram) {
  app.RegisteredStore(u"135790");
  auto store = app.MakeStore();
  views.checkResult = u"135790";
  views.laterCheckResults = {std::nullopt};
  views.locksLeft = 1;
  ScreenFlow flow(app.ui, views, *store, 300);
  EXPECT_EQ(RunFlow(flow), kExitOk);
  EXPECT_EQ(views.shown, (std::vector<std::string>{"intro", "check", "list", "check"}));
  EXPECT_TRUE(flow.CurrentPin().empty());
}

// What is left of a partial store is moved aside and its leftovers removed; when either cannot
// be done the start stops rather than registering a PIN over files that are still there.
TEST(ScreenFlowFaults, AFileThatCannotBeMovedOrRemovedStopsTheStartInsteadOfReusingIt) {
  // Each case fails either a rename or a remove; with only the key file on disk, a failed rename
  // leaves it under its own name and a failed remove leaves it under .foreign, and either way the
  // flow ends with failure after the intro.
  struct Case {
    FakeFileSystem::Op fails;
    const char* keyFileLeftAt;
  };
  for (const Case c : {Case{FakeFileSystem::Op::kRename, "/r/res/RAVOKFILE.RVK"},
                       Case{FakeFileSystem::Op::kRemove, "/r/res/RAVOKFILE.RVK.foreign"}}) {
    SCOPED_TRACE(c.keyFileLeftAt);
    FakeFileSystem files;
    FixedClock clock;
    FakeNetAdapters adapters;
    adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    files.AddDirectory("/r");
    files.AddDirectory("/r/res");
    files.AddFile("/r/res/RAVOKFILE.RVK", Bytes(4, 0));
    files.FailNth(c.fails, 1, true);
    TokenStore store(files, adapters, clock, "/r/res", "/r/ico");
    testing::ScriptedUi ui;
    ui.Answer(MsgResult::kOk, Korean(TextId::kWipeFailedMessage));
    FakeViews views;
    ScreenFlow flow(ui, views, store);
    EXPECT_EQ(RunFlow(flow), kExitFailure);
    EXPECT_EQ(views.shown, (std::vector<std::string>{"intro"}));
    EXPECT_EQ(files.Contents(c.keyFileLeftAt), Bytes(4, 0));
  }
}

}  // namespace
}  // namespace ravo
