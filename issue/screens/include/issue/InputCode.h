// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/AppContext.h"
#include "app/Screen.h"
#include "store/TokenStore.h"

namespace ravo {

inline constexpr int kEditServiceCode = 1025;
inline constexpr int kButtonRegisterCode = 1027;
inline constexpr int kServiceCodeDigits = 4;

// Where the code field and its button stand, below the caption strip.
struct InputCodeLayout {
  Rect edit;
  Rect button;
};
static_assert(sizeof(InputCodeLayout) == 8 * sizeof(std::int32_t));

extern const std::array<InputCodeLayout, 6> kInputCodeLayouts;

// A service chosen by its four-digit code.
class CInputCode : public Screen {
 public:
  CInputCode(AppContext& ctx, TokenStore& store);

  std::u16string Caption() const override {
    return std::u16string(ctx_.ui.Texts().Get(TextId::kCaptionInputCode));
  }
  bool SelfDrawn() const override { return false; }
  void OnInit() override;
  void OnCommand(int command) override;
  // The OK key registers what is typed, as the button does.
  void OnOk() override;

  const std::u16string& Code() const { return code_; }

 private:
  void Register();

  AppContext& ctx_;
  TokenStore& store_;
  std::u16string code_;
};

}  // namespace ravo
