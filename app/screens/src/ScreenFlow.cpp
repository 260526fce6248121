// SPDX-License-Identifier: Apache-2.0
#include "app/ScreenFlow.h"

#include "app/Profile.h"
#include "app/Texts.h"
#include "crypto/Secure.h"
#include "platform/Codepage.h"
#include "platform/ErrorText.h"

namespace ravo {

ScreenFlow::ScreenFlow(Ui& ui, FlowViews& views, TokenStore& store, int lockAfterSeconds)
    : ui_(ui), views_(views), store_(store), lockAfterSeconds_(lockAfterSeconds) {}

ScreenFlow::~ScreenFlow() {
  Cleanse(currentPin_);
}

void ScreenFlow::ProbeStore() {
  const StoreFilesCheck files = store_.CheckFiles();
  if (files.state == StoreFiles::kUnreadable) {
    // A file that is there but cannot be read is no missing file: taken for one, the store
    // would be wiped for a permission, a descriptor limit or a disk hiccup.
    StopForUnreadable(files);
    return;
  }
  if (files.state != StoreFiles::kComplete) {
    // A partial store is no store: whatever remains is moved aside, silently, and a new PIN is
    // registered.
    if (store_.SetAside() != 0) {
      ui_.Message(TextId::kWipeFailedMessage, MsgButtons::kOk, MsgIcon::kNone);
      ui_.EndProgram(kExitFailure);
    }
    store_.CreateDirectories();
    storePresent_ = false;
    return;
  }
  switch (store_.CheckDevice()) {
    case -3:
      // Copied from another machine, or its directory re-created: the keys are not ours, but
      // they are still somebody's, so they are moved aside rather than deleted.
      store_.SetAside();
      ui_.Message(TextId::kDamagedStoreMessage, MsgButtons::kOk, MsgIcon::kNone);
      ui_.EndProgram(kExitFailure);
      return;
    case -4:
      ui_.Message(TextId::kNoDeviceIdentityMessage, MsgButtons::kOk, MsgIcon::kNone);
      ui_.EndProgram(kExitFailure);
      return;
    case -5:
      // An unplugged adapter is no foreign store: plugged back in, the same store opens again.
      ui_.Message(TextId::kBoundAdapterMissingMessage, MsgButtons::kOk, MsgIcon::kStop);
      ui_.EndProgram(kExitFailure);
      return;
    default:
      // An unreadable authentication file is the PIN check's to report.
      storePresent_ = true;
  }
}

void ScreenFlow::StopForUnreadable(const StoreFilesCheck& files) {
  const std::u16string path = WideFromUtf8(files.path);
  const std::u16string text =
      files.ownedByRoot ? ui_.Texts().Format(TextId::kStoreFileOwnedByRootMessage, {path})
                        : ui_.Texts().Format(TextId::kStoreFileUnreadableMessage,
                                             {path, WideFromUtf8(SystemErrorText(files.error))});
  ui_.MessageBox(text, MsgButtons::kOk, MsgIcon::kStop);
  ui_.EndProgram(kExitFailure);
}

void ScreenFlow::Start() {
  profile_ = GetScreenProfile(ui_.ScreenSize());
  // The framework may update the view again, and the flow may be re-entered from inside it.
  if (started_ || running_)
    return;
  running_ = true;

  views_.ShowIntro();
  ProbeStore();

  auto pin = storePresent_ ? views_.ShowPinCheck() : views_.ShowPinRegistration();
  if (!pin)
    ui_.EndProgram(kExitOk);
  currentPin_ = std::move(*pin);
  Cleanse(*pin);
  LoadStore();
  started_ = true;

  for (;;) {
    try {
      ui_.WatchIdle(lockAfterSeconds_);
      // Closing the list with OK would leave an empty main view with nothing to do but quit; the
      // list is shown again instead.
      while (views_.ShowOtpList(currentPin_, store_) != DialogResult::kCancel) {
      }
      break;
    } catch (const ScreensLocked&) {
      ui_.WatchIdle(0);
      Relock();
    }
  }
  ui_.WatchIdle(0);
  ui_.EndProgram(kExitOk);
}

void ScreenFlow::LoadStore() {
  const PinKey key(currentPin_);
  // After a first registration the key and service files do not exist yet: both lists stay
  // empty, which is what the list expects.
  store_.LoadAuth();
  store_.LoadKeys(key);
  store_.LoadServices(key);
  // A list file that is there but does not load is no empty list: taken for one, the next
  // registration would write over every key in it. It is copied aside and what still reads goes
  // on.
  if (store_.ListDamaged()) {
    store_.SalvageLists(key);
    ui_.Message(TextId::kDamagedListMessage, MsgButtons::kOk, MsgIcon::kWarning);
  }
}

void ScreenFlow::Relock() {
  // Nothing of the session outlives the lock: whoever comes back proves the PIN again, and the
  // keys are read again under it. The PIN check counts wrong PINs as it does at start-up.
  Cleanse(currentPin_);
  currentPin_.clear();
  store_.Forget();
  auto pin = views_.ShowPinCheck();
  if (!pin)
    ui_.EndProgram(kExitOk);
  currentPin_ = std::move(*pin);
  Cleanse(*pin);
  LoadStore();
}

}  // namespace ravo
