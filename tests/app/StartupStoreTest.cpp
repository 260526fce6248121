// SPDX-License-Identifier: Apache-2.0
// Start-up never destroys what it could not read: an unreadable store file stops the program with
// every byte in place, and a store it cannot use is moved aside, not deleted.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "FlowDoubles.h"
#include "Korean.h"
#include "app/Texts.h"
#include "device/HwInfo.h"
#include "platform/Codepage.h"
#include "platform/ErrorText.h"

namespace ravo {
namespace {

constexpr char kStoreDir[] = "/r/res";
const char* const kStoreFiles[] = {kKeyFileName, kServiceFileName, kAuthFileName};

std::string PathOf(const char* name) {
  return std::string(kStoreDir) + "/" + name;
}

bool Contains(const std::u16string& text, const std::string& part) {
  return text.find(WideFromUtf8(part)) != std::u16string::npos;
}

// A registered store with one service on an in-memory disk, and the flow over it.
struct StartupWorld {
  StartupWorld() {
    adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    files.AddDirectory(kStoreDir);
    auto seeded = MakeStore();
    const PinKey key(u"135790");
    std::uint8_t seed[64] = {1, 2, 3};
    if (seeded->CreateDirectories() != 0 || seeded->RegisterPin(key) != 0 ||
        seeded->AddKey(key, MakeKeyRecord("1001", ByteView(seed, 64), "SN", "20301231")) != 0 ||
        seeded->AddService(key, MakeServiceRecord("1001", "name", "help")) != 0) {
      ADD_FAILURE() << "the store could not be made";
    }
    for (const char* name : kStoreFiles)
      original[name] = files.Contents(PathOf(name)).value_or(Bytes{});
  }

  std::unique_ptr<TokenStore> MakeStore() {
    return std::make_unique<TokenStore>(files, adapters, clock, kStoreDir, "/r/ico");
  }

  // Every file and folder under the root, with the files' bytes.
  std::map<std::string, std::optional<Bytes>> Disk() const {
    std::map<std::string, std::optional<Bytes>> all;
    AddTree("/r", all);
    return all;
  }

  // Runs the flow to the program's end; the registration is cancelled if it comes.
  int Run() {
    store = MakeStore();
    ScreenFlow flow(ui, views, *store);
    return RunFlow(flow);
  }

  FakeFileSystem files;
  FixedClock clock;
  FakeNetAdapters adapters;
  testing::ScriptedUi ui;
  FakeViews views;
  std::unique_ptr<TokenStore> store;
  std::map<std::string, Bytes> original;

 private:
  void AddTree(const std::string& dir, std::map<std::string, std::optional<Bytes>>& all) const {
    for (const std::string& name : files.List(dir)) {
      const std::string path = dir + "/" + name;
      all[path] = files.Contents(path);
      if (files.IsDirectory(path))
        AddTree(path, all);
    }
  }
};

TEST(StartupStore, OnlyAnAbsentFileMeansANewStoreAnyOtherFaultStopsWithEveryByteInPlace) {
  for (const char* name : kStoreFiles) {
    for (const int error : {ENOENT, EACCES, EMFILE, EIO}) {
      const std::string path = PathOf(name);
      SCOPED_TRACE(path + ": " + SystemErrorText(error));
      StartupWorld w;
      if (error == ENOENT) {
        w.files.Remove(path);
        EXPECT_EQ(w.Run(), kExitOk) << "the user cancels the registration";
        EXPECT_EQ(w.views.shown, (std::vector<std::string>{"intro", "register"}));
        EXPECT_TRUE(w.ui.Messages().empty());
        // The rest of the store is kept aside whole, never deleted.
        for (const char* other : kStoreFiles) {
          EXPECT_FALSE(w.files.Exists(PathOf(other))) << other;
          if (other != name) {
            EXPECT_EQ(w.files.Contents(PathOf(other) + ".foreign"), w.original[other]) << other;
          }
        }
        EXPECT_FALSE(w.files.Exists(path + ".foreign"));
        continue;
      }
      w.files.SetReadError(path, error);
      const auto before = w.Disk();
      w.ui.Answer(MsgResult::kOk);
      EXPECT_EQ(w.Run(), kExitFailure);
      EXPECT_EQ(w.views.shown, (std::vector<std::string>{"intro"})) << "stopped before the PIN";
      ASSERT_EQ(w.ui.Messages().size(), 1u);
      const testing::ShownMessage& shown = w.ui.Messages()[0];
      EXPECT_TRUE(Contains(shown.text, path)) << "the message names the file";
      EXPECT_TRUE(Contains(shown.text, SystemErrorText(error))) << "and the system's reason";
      EXPECT_EQ(shown.icon, MsgIcon::kStop);
      EXPECT_EQ(w.Disk(), before);
    }
  }
}

TEST(StartupStore, TheUnreadableFileMessageSpeaksTheUsersLanguage) {
  StartupWorld w;
  w.ui.SetTexts(EnglishTexts());
  w.files.SetUnreadable(PathOf(kAuthFileName));
  w.ui.Answer(MsgResult::kOk);
  EXPECT_EQ(w.Run(), kExitFailure);
  ASSERT_EQ(w.ui.Messages().size(), 1u);
  EXPECT_TRUE(Contains(w.ui.Messages()[0].text, "RAVO cannot read"));
  EXPECT_TRUE(Contains(w.ui.Messages()[0].text, PathOf(kAuthFileName)));
}

// A run as root left a file the user cannot read: the message says whose it is and how to mend it.
TEST(StartupStore, ARootOwnedFileIsNamedWithTheCommandThatGivesItBack) {
  StartupWorld w;
  const std::string path = PathOf(kKeyFileName);
  w.files.SetUnreadable(path);
  w.files.SetOwner(path, 0);
  const auto before = w.Disk();
  w.ui.Answer(MsgResult::kOk);
  EXPECT_EQ(w.Run(), kExitFailure);
  ASSERT_EQ(w.ui.Messages().size(), 1u);
  const std::u16string& text = w.ui.Messages()[0].text;
  EXPECT_TRUE(Contains(text, "root"));
  EXPECT_TRUE(Contains(text, "sudo chown $USER '" + path + "'"));
  EXPECT_EQ(w.Disk(), before);
}

// Both ways start-up gives up on a store move its files aside under a free name, byte for byte,
// and end as they always did.
TEST(StartupStore, APartialOrForeignStoreIsMovedAsideUnderAFreeName) {
  struct Case {
    const char* what;
    bool foreign;  // else the authentication file is missing
  };
  for (const Case c : {Case{"partial store", false}, Case{"foreign binding", true}}) {
    SCOPED_TRACE(c.what);
    StartupWorld w;
    // An earlier start already kept a copy of the service file; it stays as it is.
    const std::string earlier = PathOf(kServiceFileName) + ".foreign";
    w.files.AddFile(earlier, Bytes{'o', 'l', 'd'});
    if (c.foreign) {
      w.adapters.Clear();
      w.adapters.Add(3, "eth1", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
      w.ui.Answer(MsgResult::kOk, Korean(TextId::kDamagedStoreMessage));
      EXPECT_EQ(w.Run(), kExitFailure);
      EXPECT_EQ(w.views.shown, (std::vector<std::string>{"intro"}));
    } else {
      w.files.Remove(PathOf(kAuthFileName));
      EXPECT_EQ(w.Run(), kExitOk);
      EXPECT_EQ(w.views.shown, (std::vector<std::string>{"intro", "register"}));
    }
    EXPECT_EQ(w.files.Contents(earlier), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(w.files.Contents(PathOf(kServiceFileName) + ".foreign.1"),
              w.original[kServiceFileName]);
    EXPECT_EQ(w.files.Contents(PathOf(kKeyFileName) + ".foreign"), w.original[kKeyFileName]);
    EXPECT_EQ(w.files.Contents(PathOf(kAuthFileName) + ".foreign"),
              c.foreign ? std::optional(w.original[kAuthFileName]) : std::nullopt);
    for (const char* name : kStoreFiles)
      EXPECT_FALSE(w.files.Exists(PathOf(name))) << name;
  }
}

// A binding that cannot be made on this machine now is no mismatch: the program says why and
// ends, and the store waits for the adapter (or the folder) to come back.
TEST(StartupStore, ABindingThatCannotBeMadeEndsTheProgramTouchingNothing) {
  struct Case {
    const char* what;
    std::function<void(StartupWorld&)> arrange;
    TextId message;
  };
  const Case cases[] = {
      {"no adapter at all", [](StartupWorld& w) { w.adapters.Clear(); },
       TextId::kBoundAdapterMissingMessage},
      {"only an adapter whose address is drawn at boot",
       [](StartupWorld& w) {
         w.adapters.Clear();
         w.adapters.Add(4, "veth0", {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}, false);
       },
       TextId::kBoundAdapterMissingMessage},
      {"no folder time",
       [](StartupWorld& w) {
         w.files.SetReportsBirthTime(false);
         w.files.Remove(std::string(kStoreDir) + "/" + kCreationMarkerName);
       },
       TextId::kNoDeviceIdentityMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartupWorld w;
    c.arrange(w);
    const auto before = w.Disk();
    w.ui.Answer(MsgResult::kOk, Korean(c.message));
    EXPECT_EQ(w.Run(), kExitFailure);
    EXPECT_EQ(w.views.shown, (std::vector<std::string>{"intro"}));
    EXPECT_EQ(w.ui.Messages().size(), 1u);
    EXPECT_EQ(w.Disk(), before);
  }
}

}  // namespace
}  // namespace ravo
