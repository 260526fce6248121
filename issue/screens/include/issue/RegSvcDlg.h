// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

#include "app/AppContext.h"
#include "app/Screen.h"

namespace ravo {

inline constexpr int kButtonServiceList = 1023;
inline constexpr int kButtonServiceCode = 1025;

inline constexpr int kChoiceNone = 0;
inline constexpr int kChoiceCode = 1;
inline constexpr int kChoiceList = 2;

// Where the two buttons of the choice stand, below the caption strip.
struct RegSvcLayout {
  Rect listButton;
  Rect codeButton;
};
static_assert(sizeof(RegSvcLayout) == 8 * sizeof(std::int32_t));

extern const std::array<RegSvcLayout, 6> kRegSvcLayouts;

// How a new service is chosen: from the issuing server's list, or by typing its code.
class CRegSvcDlg : public Screen {
 public:
  explicit CRegSvcDlg(AppContext& ctx);

  std::u16string Caption() const override {
    return std::u16string(ctx_.ui.Texts().Get(TextId::kCaptionRegSvc));
  }
  bool SelfDrawn() const override { return false; }
  void OnInit() override;
  void OnCommand(int command) override;

  // 0 none, 1 code, 2 list.
  int Choice() const { return choice_; }

 private:
  AppContext& ctx_;
  int choice_ = kChoiceNone;
};

}  // namespace ravo
