// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/Geometry.h"
#include "app/Screen.h"
#include "app/TextIds.h"
#include "store/TokenStore.h"

namespace ravo {

// The record of the two screens that take a PIN twice: one font for every text, an integer
// nothing reads, the title strip and its box, then six boxes.
struct PinPairLayout {
  std::int32_t fontHeight;
  std::int32_t unused;
  std::int32_t bitmapId;
  Rect titleBitmap;
  Rect title;
  Rect label1;
  Rect field1;
  Rect label2;
  Rect field2;
  Rect hint;
};
static_assert(sizeof(PinPairLayout) == 31 * sizeof(std::int32_t));

// What tells the registration and the change apart besides their own checks.
struct PinPairLook {
  const std::array<PinPairLayout, 6>* layouts;
  int field1;
  int field2;
  int menu;
  TextId title;
  TextId label1;
  TextId label2;
  TextId lengthMessage;
};

// The shared look and first checks of the PIN registration and the PIN change: two masked digit
// fields, four texts under the title strip.
class CPinPairDlg : public Screen {
 public:
  ~CPinPairDlg() override;

  void OnInit() override;
  void OnPaint(PaintTarget& target) override;

  // The new PIN; empty until the screen succeeds.
  const std::u16string& ResultPin() const { return resultPin_; }
  const PinPairLayout& Layout() const;

 protected:
  CPinPairDlg(std::string className, AppContext& ctx, const PinPairLook& look);

  // Both fields 6 to 16 characters, field 1 first; a message and the focus on the field that
  // fails otherwise.
  bool LengthsOk(std::u16string_view first, std::u16string_view second);
  void Notice(TextId text);

  AppContext& ctx_;
  TokenStore store_;
  PinPairLook look_;
  std::u16string resultPin_;

 private:
  int profile_ = -1;
  PaintCache cache_;
};

}  // namespace ravo
