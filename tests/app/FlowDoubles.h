// SPDX-License-Identifier: Apache-2.0
// The start-up flow's screens stood in for, shared by the flow's tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedUi.h"
#include "app/ScreenFlow.h"

namespace ravo {

// Stands in for the real screens: records what the flow opens and answers as told.
class FakeViews : public FlowViews {
 public:
  void ShowIntro() override {
    shown.push_back("intro");
    if (duringIntro)
      duringIntro();
  }
  std::optional<std::u16string> ShowPinCheck() override {
    shown.push_back("check");
    if (duringCheck)
      duringCheck();
    if (!laterCheckResults.empty() && checks++ > 0) {
      auto result = laterCheckResults.front();
      laterCheckResults.erase(laterCheckResults.begin());
      return result;
    }
    return checkResult;
  }
  std::optional<std::u16string> ShowPinRegistration() override {
    shown.push_back("register");
    if (registerResult && registerStore)
      registerStore(*registerResult);
    return registerResult;
  }
  DialogResult ShowOtpList(std::u16string& pin, TokenStore& store) override {
    shown.push_back("list");
    listPins.push_back(pin);
    keysSeen.push_back(store.KeyCount());
    if (locksLeft > 0) {
      // The user walked away from the list (or a screen above it) until the idle lock came.
      --locksLeft;
      throw ScreensLocked{};
    }
    if (listResults.empty())
      return DialogResult::kCancel;
    const auto [result, newPin] = listResults.front();
    listResults.erase(listResults.begin());
    if (!newPin.empty())
      pin = newPin;
    return result;
  }

  std::vector<std::string> shown;
  std::vector<std::u16string> listPins;
  std::vector<int> keysSeen;
  std::function<void()> duringIntro;
  std::function<void()> duringCheck;
  std::optional<std::u16string> checkResult;
  // What the PIN checks after the first return, in order (the first one returns checkResult).
  std::vector<std::optional<std::u16string>> laterCheckResults;
  int checks = 0;
  int locksLeft = 0;
  std::optional<std::u16string> registerResult;
  std::function<void(const std::u16string&)> registerStore;
  std::vector<std::pair<DialogResult, std::u16string>> listResults;
};

inline int RunFlow(ScreenFlow& flow) {
  try {
    flow.Start();
  } catch (const testing::ProgramEnded& e) {
    return e.status;
  }
  ADD_FAILURE() << "the flow returned instead of ending the program";
  return -1;
}

}  // namespace ravo
