// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>

#include "app/Screen.h"
#include "app/Ui.h"
#include "store/TokenStore.h"

namespace ravo {

// The screens the start-up flow opens, each blocking until the user is done with it.
class FlowViews {
 public:
  virtual ~FlowViews() = default;
  virtual void ShowIntro() = 0;
  // The accepted PIN, or nothing for cancel.
  virtual std::optional<std::u16string> ShowPinCheck() = 0;
  // The registered PIN (its authentication file is written), or nothing for cancel.
  virtual std::optional<std::u16string> ShowPinRegistration() = 0;
  // The list works on its own copy of the PIN; a PIN changed there comes back in `pin`.
  virtual DialogResult ShowOtpList(std::u16string& pin, TokenStore& store) = 0;
};

// The one place that decides the order of the screens from start-up to the main list, and every
// way the program ends on the way.
class ScreenFlow {
 public:
  // After the PIN, `lockAfterSeconds` without a key lock the token (0: never).
  ScreenFlow(Ui& ui, FlowViews& views, TokenStore& store, int lockAfterSeconds = 0);
  ~ScreenFlow();

  // The main view's first update. Runs once; a second call does nothing.
  void Start();

  int Profile() const { return profile_; }
  bool Started() const { return started_; }
  bool StorePresent() const { return storePresent_; }
  const std::u16string& CurrentPin() const { return currentPin_; }

 private:
  void ProbeStore();
  // Tells the user which store file cannot be read and why, and ends the program.
  void StopForUnreadable(const StoreFilesCheck& files);
  void LoadStore();
  // The idle lock closed the screens: forgets the session and asks for the PIN again.
  void Relock();

  Ui& ui_;
  FlowViews& views_;
  TokenStore& store_;
  int lockAfterSeconds_ = 0;
  int profile_ = -1;
  bool storePresent_ = false;
  bool started_ = false;
  bool running_ = false;
  std::u16string currentPin_;
};

}  // namespace ravo
