// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/MainView.h"
#include "app/Screen.h"
#include "device/HwInfo.h"
#include "platform/Clock.h"
#include "store/Records.h"
#include "store/TokenStore.h"

namespace ravo {

// The password screen's record: the title block and four slots: the date line, the password,
// the countdown and the expiry line.
struct OtpViewLayout {
  std::int32_t bitmapId;
  Rect title;
  std::array<TextSlot, 4> slots;
};
static_assert(sizeof(OtpViewLayout) == 25 * sizeof(std::int32_t));

extern const std::array<OtpViewLayout, 6> kOtpViewLayouts;

inline constexpr int kOtpTimer = 103;
inline constexpr int kOtpTimerMillis = 1000;

inline constexpr int kCmdBackToList = 32812;
inline constexpr int kCmdDeleteOtp = 32813;
inline constexpr int kCmdHelpDesk = 32814;
inline constexpr int kCmdShowSerial = 32815;
inline constexpr int kCmdRegenerate = 32817;
inline constexpr int kCmdCopyOtp = 32818;

// A copied password leaves the clipboard after this long, unless something replaced it.
inline constexpr int kClipboardClearMillis = 30000;
// Seconds until the next automatic password for one made at `second` of the minute: to the end
// of this minute before the half, else to the end of the next one (31 to 90).
int CountdownStart(int second);
// "01분 15초": minutes and seconds, two digits each.
std::u16string FormatCountdown(const TextTable& texts, int seconds);
// "07월 08일 08:32 AM": the hour as read, 0 to 23, with AM before noon and PM from noon on.
std::u16string FormatDateLine(const TextTable& texts, const CivilTime& local);
// "유효기간 : 2011년 12월 31일" from the first eight characters of the expiry date; parts that
// the text does not reach stay empty.
std::u16string FormatExpiryLine(const TextTable& texts, std::u16string_view expireDate);

// The password of one registered service with its countdown. Ends with OK to go back to the list,
// or with cancel once the user has confirmed the token's deletion (the list then deletes it).
class COtpViewDlg : public Screen {
 public:
  COtpViewDlg(AppContext& ctx, TokenStore& store, std::u16string serviceCode);
  ~COtpViewDlg() override;

  void OnInit() override;
  void OnPaint(PaintTarget& target) override;
  void OnCommand(int command) override;
  void OnOk() override;
  void OnCancel() override;
  void OnTimer(int id) override;

  const std::u16string& OtpText() const { return otpText_; }
  int RemainingSeconds() const { return remainingSeconds_; }
  const std::u16string& CountdownText() const { return countdownText_; }
  const OtpViewLayout& Layout() const;

 private:
  void RefreshOtp();
  void RefreshOtpAndStartTimer();

  AppContext& ctx_;
  TokenStore& store_;
  std::u16string serviceCode_;
  std::string code_;  // the store's key for this service
  int profile_ = -1;
  bool found_ = false;
  KeyRecord key_{};
  ServiceRecord service_{};
  // Taken once when the screen opens: the adapter walk and the directory status cost many times
  // the password itself, and neither changes while the screen is up. Zeros when it cannot be
  // computed: a password is still made.
  std::array<std::uint8_t, kHwInfoSize + 1> hw_{};
  std::u16string otpText_;
  int remainingSeconds_ = 10;
  std::u16string countdownText_;
  std::u16string expiryText_;
  PaintCache cache_;
};

}  // namespace ravo
