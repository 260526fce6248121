// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/Geometry.h"
#include "app/Screen.h"
#include "store/TokenStore.h"

namespace ravo {

// The check screen's record: one font for every text, an integer nothing reads, the title strip
// and its box, then the title, warning, label and PIN-field boxes.
struct ChkPinLayout {
  std::int32_t fontHeight;
  std::int32_t unused;
  std::int32_t bitmapId;
  Rect titleBitmap;
  Rect title;
  Rect warning;
  Rect label;
  Rect pinField;
};
static_assert(sizeof(ChkPinLayout) == 23 * sizeof(std::int32_t));

extern const std::array<ChkPinLayout, 6> kChkPinLayouts;

inline constexpr int kChkPinField = 1012;
inline constexpr int kCmdChkPinOk = 32795;
inline constexpr int kCmdChkPinCancel = 32796;
// The entry that brings the stored failure count to this deletes the store.
inline constexpr int kPinLockoutCount = 10;

// The PIN check of every start on a machine that holds a store. Wrong entries are counted in the
// authentication file, so they add up over starts; the tenth deletes the store.
class CChkPinDlg : public Screen {
 public:
  explicit CChkPinDlg(AppContext& ctx);
  ~CChkPinDlg() override;

  void OnInit() override;
  void OnPaint(PaintTarget& target) override;
  void OnCommand(int id) override;
  void OnOk() override;
  void OnCancel() override;

  // The accepted PIN; empty until the check succeeds.
  const std::u16string& ResultPin() const { return resultPin_; }
  const ChkPinLayout& Layout() const;

 private:
  void Check();
  void QuitPrompt();
  void LockOut(int failureCount);
  void EndDamaged();

  AppContext& ctx_;
  TokenStore store_;
  std::u16string resultPin_;
  int profile_ = -1;
  PaintCache cache_;
};

}  // namespace ravo
