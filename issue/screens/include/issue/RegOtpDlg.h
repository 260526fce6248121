// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/Screen.h"
#include "issue/Progress.h"
#include "store/TokenStore.h"

namespace ravo {

inline constexpr int kProgressIssuance = 1002;
inline constexpr int kIssueStartTimer = 101;
inline constexpr int kIssueStartMillis = 1000;
inline constexpr int kProgressStep = 20;

// The issuance screen's record: one font height, the title block and three rectangles: the
// message, the percent text and the progress bar.
struct RegOtpLayout {
  std::int32_t fontHeight;
  std::int32_t bitmapId;
  Rect title;
  Rect message;
  Rect percent;
  Rect bar;
};
static_assert(sizeof(RegOtpLayout) == 18 * sizeof(std::int32_t));

extern const std::array<RegOtpLayout, 6> kRegOtpLayouts;

// "초기화 중..." before the first step, then "20% ..." and so on.
std::u16string PercentText(const TextTable& texts, int position);

// Issues the token one second after it opens and shows how far the exchange has come. Ends with
// OK once the token is stored; every failure of the issuance ends the program.
class CRegOtpDlg : public Screen, public IssuanceProgress {
 public:
  CRegOtpDlg(AppContext& ctx, TokenStore& store, std::u16string pin, std::u16string serviceCode);
  ~CRegOtpDlg() override;

  // Input waits until the issuance is over: before, the screen only waits for its timer, and
  // during it the exchange blocks.
  bool TakesInput() const override { return finished_; }
  void OnInit() override;
  void OnPaint(PaintTarget& target) override;
  void OnTimer(int id) override;
  void OnOk() override;
  void OnCancel() override;

  // IssuanceProgress
  void InvalidateScreen() override;
  void StepProgress() override;
  void RepaintBar() override;
  void InvalidatePercentText() override;
  void MarkFinished() override;

  int Position() const { return position_; }
  bool Finished() const { return finished_; }
  const RegOtpLayout& Layout() const;

 private:
  AppContext& ctx_;
  TokenStore& store_;
  std::u16string pin_;
  std::u16string serviceCode_;
  int profile_ = -1;
  int position_ = 0;
  bool started_ = false;
  bool finished_ = false;
  PaintCache cache_;
};

}  // namespace ravo
