// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeFileSystem.h"
#include "Korean.h"
#include "ScreenFixtures.h"
#include "TestApp.h"
#include "app/Resources.h"
#include "app/Texts.h"
#include "issue/RegSvcDlg.h"
#include "otp/OtpListDlg.h"
#include "otp/OtpViewDlg.h"
#include "pin/ModPinDlg.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

using testing::ProgramEnded;
using testing::ScriptedWindow;
using testing::TestApp;
using testing::TokenSpec;

constexpr char16_t kPin[] = u"135790";
constexpr char kList[] = "COtpListDlg";
constexpr char kView[] = "COtpViewDlg";

// Each entry gives a service code and its expiry. AddTokens fills in the name from kNames at the
// same index. The list test checks that 2002's expiry appears on its password screen.
const TokenSpec kTokens[] = {
    {"1001", "", "100000000001", "20301231", "", 11},
    {"2002", "", "200000000002", "20291130", "", 22},
    {"3003", "", "300000000003", "20281031", "", 33},
};
const std::u16string kNames[] = {u"라보은행", u"라보증권", u"라보카드"};

class OtpListTest : public ::testing::Test {
 protected:
  OtpListTest() : store_(app_.RegisteredStore(kPin)) {}

  // Adds the first `count` tokens in kTokens order, so count must be at most 3. Names are stored
  // in the device codepage. A failed ASSERT only returns from this helper, not from the test.
  void AddTokens(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      TokenSpec t = kTokens[i];
      t.name = Cp949FromWide(kNames[i]);
      ASSERT_TRUE(testing::AddToken(*store_, PinKey(kPin), t));
    }
  }

  // Runs the list; the status of the program's end, or nothing when the list itself ended.
  std::optional<int> Run(COtpListDlg& list, DialogResult* result = nullptr) {
    return app_.ui.RunToEnd(list, result);
  }

  // The list control must exist on the screen; the expectation reports it when it does not.
  const ScriptedWindow::List& Items(ScriptedWindow& w) {
    const ScriptedWindow::List* list = w.FindList(kListTokens);
    EXPECT_NE(list, nullptr);
    return *list;
  }

  std::vector<std::u16string> ItemTexts(ScriptedWindow& w) {
    std::vector<std::u16string> texts;
    for (const ListItem& item : Items(w).items)
      texts.push_back(item.text);
    return texts;
  }

  // The services as the next start of the program reads them with `pin`.
  std::vector<std::string> CodesOnDisk(const std::u16string& pin) {
    auto fresh = app_.MakeStore();
    EXPECT_EQ(fresh->LoadKeys(PinKey(pin)), 0);
    EXPECT_EQ(fresh->LoadServices(PinKey(pin)), 0);
    std::vector<std::string> codes;
    ServiceRecord record{};
    for (int i = 0; fresh->ServiceAt(i, record) == 0; ++i) {
      EXPECT_EQ(fresh->HasKey(ServiceCodeOf(record)), 1);
      codes.push_back(ServiceCodeOf(record));
    }
    return codes;
  }

  TestApp app_;
  std::unique_ptr<TokenStore> store_;
};

// With no services, the list asks a Yes/No question before anything else. "No" closes the list
// with Cancel without ending the program, and no other screen opens.
TEST_F(OtpListTest, WithNoServiceItAsksAndNoEndsTheListWithCancel) {
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Answer(MsgResult::kNo, Korean(TextId::kRegisterPrompt));
  DialogResult result = DialogResult::kOk;
  EXPECT_EQ(Run(list, &result), std::nullopt);
  EXPECT_EQ(result, DialogResult::kCancel);
  EXPECT_EQ(app_.ui.Opened(), (std::vector<std::string>{kList}));
  EXPECT_EQ(app_.ui.Messages()[0].icon, MsgIcon::kQuestion);
  EXPECT_EQ(app_.ui.Messages()[0].buttons, MsgButtons::kYesNo);
}

// Cancelling the registration screen, or the code-entry screen opened from it, brings the prompt
// back each time while nothing is registered. ScriptDone confirms that every scripted step was
// used.
TEST_F(OtpListTest, AnAbandonedRegistrationAsksAgainWhileNothingIsRegistered) {
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Answer(MsgResult::kYes, Korean(TextId::kRegisterPrompt))
      .Cancel("CRegSvcDlg")
      .Answer(MsgResult::kYes, Korean(TextId::kRegisterPrompt))
      .Command("CRegSvcDlg", kButtonServiceCode)
      .Cancel("CInputCode")
      .Answer(MsgResult::kNo, Korean(TextId::kRegisterPrompt));
  DialogResult result = DialogResult::kOk;
  EXPECT_EQ(Run(list, &result), std::nullopt);
  EXPECT_EQ(result, DialogResult::kCancel);
  EXPECT_EQ(app_.ui.Opened(),
            (std::vector<std::string>{kList, "CRegSvcDlg", "CRegSvcDlg", "CInputCode"}));
  EXPECT_TRUE(app_.ui.ScriptDone());
}

// Item i uses image i, and every image is kLogoSide square. The first logo keeps its colour, 2002
// has no file and gets an all-black picture, and 3003's larger logo is scaled down but keeps its
// colour.
TEST_F(OtpListTest, ListsServicesInStoreOrderEachWithItsOwnLogo) {
  AddTokens(3);
  testing::WriteSolidLogo(*store_, "1001", 0xD30101);
  // 2002 has no logo; 3003's is larger than an icon and is shrunk to one.
  testing::WriteSolidLogo(*store_, "3003", 0x1F4E9C, 90);
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Do(kList, [&](Screen&, ScriptedWindow& w) {
    const ScriptedWindow::List& l = Items(w);
    EXPECT_EQ(l.control.mode, ListMode::kIcons);
    // Under the title strip, down to the soft keys.
    EXPECT_EQ(l.control.box, (Rect{0, 25, 240, 294}));
    EXPECT_EQ(w.MenuId(), 199);
    ASSERT_EQ(l.items.size(), 3u);
    std::vector<Bitmap> images;
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(l.items[i].text, kNames[i]);
      EXPECT_EQ(l.items[i].image, static_cast<int>(i));
      const std::optional<Bitmap> image = l.ImageOf(i);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, kLogoSide);
      EXPECT_EQ(image->height, kLogoSide);
      images.push_back(*image);
    }
    EXPECT_EQ(images[0].At(22, 22), 0xD30101u);
    // Blank: black is the list's transparent colour.
    EXPECT_EQ(images[1].At(22, 22), 0u);
    EXPECT_EQ(images[1].At(0, 0), 0u);
    EXPECT_EQ(images[2].At(22, 22), 0x1F4E9Cu);
  });
  // Quitting from the list asks first. "Yes" ends the program with kExitOk rather than merely
  // closing the list.
  app_.ui.Command(kList, kCmdQuit).Answer(MsgResult::kYes, Korean(TextId::kQuitPrompt));
  EXPECT_EQ(Run(list), kExitOk);
}

// A logo file that cannot be decoded gives that item a black picture, and the other items keep
// their own logos.
TEST_F(OtpListTest, AnUnreadableLogoLeavesTheOthersInPlace) {
  AddTokens(3);
  store_->WriteLogo("1001.bmp", AsBytes("not a bitmap"));
  testing::WriteSolidLogo(*store_, "2002", 0x2E8B3A);
  testing::WriteSolidLogo(*store_, "3003", 0xE07B00);
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Do(kList, [&](Screen&, ScriptedWindow& w) {
    const ScriptedWindow::List& l = Items(w);
    ASSERT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.ImageOf(0)->At(10, 10), 0u);
    EXPECT_EQ(l.ImageOf(1)->At(10, 10), 0x2E8B3Au);
    EXPECT_EQ(l.ImageOf(2)->At(10, 10), 0xE07B00u);
  });
  app_.ui.Command(kList, kCmdQuit).Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
}

// Logos are read when the list is drawn, not when it is filled. A decoded picture is reused while
// its file's write time is unchanged. Overwriting the file with garbage but restoring the old time
// still shows the cached green picture. Moving the time 5 seconds later forces a re-read, which
// fails and gives black. 0xBAD marks an item with no image at all.
TEST_F(OtpListTest, LogosAreReadWhenDrawnAndAgainOnlyWhenTheirFileChanges) {
  AddTokens(3);
  testing::WriteSolidLogo(*store_, "1001", 0xD30101);
  const std::string path = app_.context.paths.IconDirectory() + "/1001.bmp";
  COtpListDlg list(app_.context, *store_, kPin);
  const auto imageAt = [&](ScriptedWindow& w, std::size_t item) {
    const std::optional<Bitmap> image = Items(w).ImageOf(item);
    return image ? image->At(22, 22) : 0xBADu;
  };
  app_.ui.Do(kList, [&](Screen&, ScriptedWindow& w) {
    // Filled but not drawn yet: the logo written now is the one shown.
    testing::WriteSolidLogo(*store_, "1001", 0x2E8B3A);
    EXPECT_EQ(imageAt(w, 0), 0x2E8B3Au);
    // Same file time: the picture already made is shown without reading the file.
    const auto written = std::filesystem::last_write_time(path);
    store_->WriteLogo("1001.bmp", AsBytes("not a bitmap"));
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(imageAt(w, 0), 0x2E8B3Au);
    // A newer file is read again.
    std::filesystem::last_write_time(path, written + std::chrono::seconds(5));
    EXPECT_EQ(imageAt(w, 0), 0u);
    testing::WriteSolidLogo(*store_, "3003", 0xE07B00);
    EXPECT_EQ(imageAt(w, 2), 0xE07B00u);
  });
  app_.ui.Command(kList, kCmdQuit).Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
}

// `fills` counts how often the list has been filled. Visiting a password screen, even to
// regenerate, leaves the count alone. A deletion refills exactly once. Afterwards, position 1
// holds 3003 with image 1, and tapping it opens 3003's password.
TEST_F(OtpListTest, OnlyAChangeOfTheServicesFillsTheListAgain) {
  AddTokens(3);
  COtpListDlg list(app_.context, *store_, kPin);
  const auto fills = [&](int expected) {
    return [this, expected](Screen&, ScriptedWindow& w) { EXPECT_EQ(Items(w).fills, expected); };
  };
  app_.ui.Do(kList, fills(1))
      .ListClick(kList, kListTokens, 0)
      .Command(kView, kCmdRegenerate)
      .Answer(MsgResult::kYes)
      .Ok(kView)
      .Do(kList, fills(1), "a visit leaves the list as it was")
      .ListClick(kList, kListTokens, 1)
      .Command(kView, kCmdDeleteOtp)
      .Answer(MsgResult::kYes)
      .Do(kList, fills(2), "a deletion fills it once")
      .Do(kList,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(ItemTexts(w), (std::vector<std::u16string>{kNames[0], kNames[2]}));
            // Positions follow the store after the deletion.
            EXPECT_EQ(Items(w).items[1].image, 1);
          })
      .ListClick(kList, kListTokens, 1)
      .Do(kView,
          [&](Screen& s, ScriptedWindow&) {
            ServiceRecord record{};
            ASSERT_EQ(store_->ServiceAt(1, record), 0);
            EXPECT_EQ(ServiceCodeOf(record), "3003");
            EXPECT_FALSE(static_cast<COtpViewDlg&>(s).OtpText().empty());
          })
      .Ok(kView)
      .Do(kList, fills(2))
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_TRUE(app_.ui.ScriptDone());
}

TEST_F(OtpListTest, TappingAnItemShowsThatServicesPassword) {
  AddTokens(3);
  COtpListDlg list(app_.context, *store_, kPin);
  // Index -1 is a tap on empty space, so only one password screen ever opens.
  app_.ui.ListClick(kList, kListTokens, 1)
      .Ok(kView)
      .ListClick(kList, kListTokens, -1)  // empty space opens nothing
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_EQ(app_.ui.Opened(), (std::vector<std::string>{kList, kView}));
  // Only 2002, the tapped service, has a stored last password minute. The other two records are
  // untouched.
  for (const TokenSpec& t : kTokens) {
    SCOPED_TRACE(t.code);
    ServiceRecord record{};
    ASSERT_EQ(store_->FindService(t.code, record), 0);
    // Only the tapped service has made a password.
    EXPECT_EQ(LastOtpTimeOf(record).empty(), t.code != "2002");
  }
}

// After confirming, the list drops the second service at once, and a fresh load from disk finds
// only 1001 and 3003.
TEST_F(OtpListTest, ConfirmedDeletionRemovesTheTokenFromListAndFiles) {
  AddTokens(3);
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.ListClick(kList, kListTokens, 1)
      .Command(kView, kCmdDeleteOtp)
      .Answer(MsgResult::kYes, Korean(TextId::kDeletePrompt))
      .Do(kList,
          [&](Screen&, ScriptedWindow& w) {
            EXPECT_EQ(ItemTexts(w), (std::vector<std::u16string>{kNames[0], kNames[2]}));
          })
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_EQ(CodesOnDisk(kPin), (std::vector<std::string>{"1001", "3003"}));
}

// Deleting the only service brings back the registration prompt. "No" ends the whole program with
// kExitOk, and nothing is left on disk.
TEST_F(OtpListTest, DeletingTheLastServiceAsksToRegisterAndNoEndsTheProgram) {
  AddTokens(1);
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.ListClick(kList, kListTokens, 0)
      .Command(kView, kCmdDeleteOtp)
      .Answer(MsgResult::kYes, Korean(TextId::kDeletePrompt))
      .Answer(MsgResult::kNo, Korean(TextId::kRegisterPrompt));
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_TRUE(CodesOnDisk(kPin).empty());
}

// OK with nothing highlighted does nothing. Cancel and the quit command both ask first, and each
// "No" keeps the list open, until the final Cancel is confirmed.
TEST_F(OtpListTest, ThePlainKeysDoNotEndTheListUnasked) {
  AddTokens(1);
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Ok(kList)
      .Cancel(kList)
      .Answer(MsgResult::kNo, Korean(TextId::kQuitPrompt))
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kNo, Korean(TextId::kQuitPrompt))
      .Cancel(kList)
      .Answer(MsgResult::kYes, Korean(TextId::kQuitPrompt));
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_TRUE(app_.ui.ScriptDone());
}

// About and Help each show one information box with OK. The third message is the quit prompt.
TEST_F(OtpListTest, AboutAndHelpShowTheStringTexts) {
  AddTokens(1);
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Command(kList, kCmdAbout)
      .Answer(MsgResult::kOk, Korean(TextId::kStringAbout))
      .Command(kList, kCmdHelp)
      .Answer(MsgResult::kOk, Korean(TextId::kStringHelp))
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
  ASSERT_EQ(app_.ui.Messages().size(), 3u);
  EXPECT_TRUE(app_.ui.Messages()[0].text.starts_with(u"일회용 암호 생성기\nRAVO v1.0.0\n"));
  for (int i : {0, 1}) {
    EXPECT_EQ(app_.ui.Messages()[i].icon, MsgIcon::kInformation);
    EXPECT_EQ(app_.ui.Messages()[i].buttons, MsgButtons::kOk);
  }
}

// After the PIN change, the list holds the new PIN, and the deletion rewrites the files under it.
// So the remaining service loads with the new PIN, and loading the keys with the old PIN fails
// with -1. The three messages are the PIN-changed notice, the delete prompt and the quit prompt.
TEST_F(OtpListTest, DeletionAfterAPinChangeWritesUnderTheNewPin) {
  AddTokens(2);
  const std::u16string newPin = u"246802";
  COtpListDlg list(app_.context, *store_, kPin);
  app_.ui.Command(kList, kCmdChangePin)
      .Type("CModPinDlg", kModPinCurrentField, kPin)
      .Type("CModPinDlg", kModPinNewField, newPin)
      .Ok("CModPinDlg")
      .Answer(MsgResult::kOk, Korean(TextId::kPinChangedMessage))
      .Do(kList, [&](Screen&, ScriptedWindow&) { EXPECT_EQ(list.CurrentPin(), newPin); })
      .ListClick(kList, kListTokens, 0)
      .Command(kView, kCmdDeleteOtp)
      .Answer(MsgResult::kYes)
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes);
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_EQ(app_.ui.Messages().size(), 3u) << testing::Narrow(app_.ui.Messages().back().text);
  EXPECT_EQ(CodesOnDisk(newPin), (std::vector<std::string>{"2002"}));
  EXPECT_EQ(app_.MakeStore()->LoadKeys(PinKey(kPin)), -1);
}

// A store over a disk that can be made to fail, under the same front end.
class OtpListFaultTest : public OtpListTest {
 protected:
  // The fault fixture is a second store on an in-memory disk under /r, holding the same three
  // tokens under kPin. The tests run the list against faulty_ instead of store_.
  OtpListFaultTest() {
    disk_.AddDirectory("/r");
    faulty_ = std::make_unique<TokenStore>(disk_, app_.adapters, app_.clock, "/r/res", "/r/ico");
    EXPECT_EQ(faulty_->CreateDirectories(), 0);
    const PinKey pin(kPin);
    EXPECT_EQ(faulty_->RegisterPin(pin), 0);
    for (std::size_t i = 0; i < 3; ++i) {
      TokenSpec t = kTokens[i];
      t.name = Cp949FromWide(kNames[i]);
      EXPECT_TRUE(testing::AddToken(*faulty_, pin, t));
    }
  }

  // The keys loaded must equal the services listed. In the case where the service file keeps 2002
  // but its key is gone, the test still expects 2002 to be absent from this list.
  std::vector<std::string> CodesOnFaultyDisk() {
    TokenStore fresh(disk_, app_.adapters, app_.clock, "/r/res", "/r/ico");
    EXPECT_EQ(fresh.LoadKeys(PinKey(kPin)), 0);
    EXPECT_EQ(fresh.LoadServices(PinKey(kPin)), 0);
    std::vector<std::string> codes;
    ServiceRecord record{};
    for (int i = 0; fresh.ServiceAt(i, record) == 0; ++i)
      codes.push_back(ServiceCodeOf(record));
    EXPECT_EQ(fresh.KeyCount(), static_cast<int>(codes.size()));
    return codes;
  }

  FakeFileSystem disk_;
  std::unique_ptr<TokenStore> faulty_;
};

// The key file is the deletion's commit point: a failed key save leaves the token listed and says
// so; once the key is gone the token is deleted, even when its service record stays in its file
// (no start lists a service without its key).
TEST_F(OtpListFaultTest, TheKeyFileDecidesWhetherADeletionHappened) {
  struct Case {
    int failingRename;  // the first save is the key file's, the second the service file's
    bool deleted;
  };
  // Faults are cleared before each case, and only the chosen rename fails. Case 1 fails the key
  // save: a delete-failed message appears, and all three services stay listed and on disk. Case 2
  // fails only the service save: no message appears, and 2002 is gone from both the list and the
  // keys.
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.failingRename);
    disk_.ClearFaults();
    disk_.FailNth(FakeFileSystem::Op::kRename, c.failingRename);
    const std::vector<std::u16string> listed =
        c.deleted ? std::vector<std::u16string>{kNames[0], kNames[2]}
                  : std::vector<std::u16string>(kNames, kNames + 3);
    COtpListDlg list(app_.context, *faulty_, kPin);
    app_.ui.ListClick(kList, kListTokens, 1)
        .Command(kView, kCmdDeleteOtp)
        .Answer(MsgResult::kYes, Korean(TextId::kDeletePrompt));
    if (!c.deleted)
      app_.ui.Answer(MsgResult::kOk, Korean(TextId::kMsgDeleteFailed));
    app_.ui.Do(kList, [&](Screen&, ScriptedWindow& w) { EXPECT_EQ(ItemTexts(w), listed); })
        .Command(kList, kCmdQuit)
        .Answer(MsgResult::kYes);
    EXPECT_EQ(Run(list), kExitOk);
    EXPECT_EQ(faulty_->HasKey("2002"), c.deleted ? 0 : 1);
    std::vector<std::string> codes = CodesOnFaultyDisk();
    // Sorted because only the set of codes is compared here, not their order.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, c.deleted ? (std::vector<std::string>{"1001", "3003"})
                               : (std::vector<std::string>{"1001", "2002", "3003"}));
  }
}

// OK with nothing highlighted leaves the list as it is. After highlighting items 2 and then 1, OK
// opens item 1, 2002, whose painted text shows its expiry as a Korean date.
TEST_F(OtpListTest, TheOkKeyOpensTheHighlightedServiceAndNothingWithoutAHighlight) {
  AddTokens(3);
  COtpListDlg list(app_.context, *store_, kPin);
  std::u16string shownName;
  app_.ui
      .Ok(kList)  // nothing highlighted yet: the OK key leaves the list as it is
      .ListSelect(kList, kListTokens, 2)
      .ListSelect(kList, kListTokens, 1)
      .Ok(kList)
      .Do(kView,
          [&](Screen& s, ScriptedWindow&) {
            // The password of the second service, not of the first highlighted.
            for (const DrawnText& t : app_.ui.Paint(s))
              shownName += t.text;
          })
      .Command(kView, kCmdBackToList)
      .Command(kList, kCmdQuit)
      .Answer(MsgResult::kYes, Korean(TextId::kQuitPrompt));
  EXPECT_EQ(Run(list), kExitOk);
  EXPECT_EQ(app_.ui.Opened(), (std::vector<std::string>{kList, kView}));
  EXPECT_NE(shownName.find(u"2029년 11월 30일"), std::u16string::npos)
      << testing::Narrow(shownName);
}

}  // namespace
}  // namespace ravo
