// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/AppContext.h"
#include "app/ScreenFlow.h"

namespace ravo {

// The start-up flow's screens, made from the real screen classes.
class AppScreens : public FlowViews {
 public:
  explicit AppScreens(AppContext& context) : context_(context) {}

  void ShowIntro() override;
  std::optional<std::u16string> ShowPinCheck() override;
  std::optional<std::u16string> ShowPinRegistration() override;
  DialogResult ShowOtpList(std::u16string& pin, TokenStore& store) override;

 private:
  AppContext& context_;
};

}  // namespace ravo
