// SPDX-License-Identifier: Apache-2.0
#include "otp/OtpViewDlg.h"

#include <cstdio>

#include "app/Profile.h"
#include "app/Resources.h"
#include "crypto/Secure.h"
#include "device/HwInfo.h"
#include "otp/OtpEngine.h"
#include "otp/OtpSerialDlg.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

// Builds the four portrait slots at fixed heights and moves them all vertically by shift, each
// spanning the full width. With shift -25 the date slot runs from y 40 to 57.
constexpr OtpViewLayout MakeLayout(std::int32_t bitmap, Rect title, int width, int shift) {
  return OtpViewLayout{bitmap,
                       title,
                       {{{17, {0, 65 + shift, width, 82 + shift}},
                         {37, {0, 115 + shift, width, 152 + shift}},
                         {20, {0, 160 + shift, width, 180 + shift}},
                         {14, {0, 210 + shift, width, 224 + shift}}}}};
}

std::u16string TwoDigits(int value) {
  char text[16];
  // "%02d" pads to at least two digits: 7 becomes "07", while 125 stays "125" rather than being
  // cut.
  std::snprintf(text, sizeof text, "%02d", value);
  return WideFromCp949(text);
}

}  // namespace

const std::array<OtpViewLayout, 6> kOtpViewLayouts = {{
    // 320 x 240: the portrait slots moved up into the short client area
    MakeLayout(186, {0, 0, 320, 25}, 320, -25),
    // 240 x 320
    MakeLayout(183, {0, 0, 240, 25}, 240, 0),
    // 240 x 400: every slot 30 pixels lower
    MakeLayout(183, {0, 0, 240, 25}, 240, 30),
    // 320 x 320
    MakeLayout(186, {0, 0, 320, 25}, 320, 10),
    // 640 x 480
    {183,
     {0, 0, 480, 50},
     {{{30, {0, 95, 640, 125}},
       {66, {0, 165, 640, 231}},
       {36, {0, 245, 640, 281}},
       {26, {0, 330, 640, 356}}}}},
    // 480 x 800
    {183,
     {0, 0, 480, 50},
     {{{34, {0, 170, 480, 204}},
       {74, {0, 270, 480, 344}},
       {40, {0, 370, 480, 410}},
       {28, {0, 490, 480, 518}}}}},
}};

int CountdownStart(int second) {
  // Before the half-minute it counts to the end of this minute, otherwise to the end of the next.
  // Second 0 gives 60, second 29 gives 31, second 30 gives 90 and second 59 gives 61.
  return second < 30 ? 60 - second : 120 - second;
}

std::u16string FormatCountdown(const TextTable& texts, int seconds) {
  // Splits the seconds into minutes and seconds: 75 gives "01" and "15".
  return texts.Format(TextId::kCountdown, {TwoDigits(seconds / 60), TwoDigits(seconds % 60)});
}

std::u16string FormatDateLine(const TextTable& texts, const CivilTime& local) {
  return texts.Format(
      TextId::kDateLine,
      {TwoDigits(local.month), TwoDigits(local.day), TwoDigits(local.hour), TwoDigits(local.minute),
       texts.Get(local.hour < 12 ? TextId::kMorning : TextId::kAfternoon)});
}

// A part that starts past the end is empty, and substr shortens a part that runs off the end. So
// "2011123" gives "2011", "12" and "3", and "2011" gives "2011" with two empty parts.
std::u16string FormatExpiryLine(const TextTable& texts, std::u16string_view expireDate) {
  auto part = [&](std::size_t from, std::size_t length) {
    return from < expireDate.size() ? expireDate.substr(from, length) : std::u16string_view();
  };
  return texts.Format(TextId::kExpiryLine, {part(0, 4), part(4, 2), part(6, 2)});
}

COtpViewDlg::COtpViewDlg(AppContext& ctx, TokenStore& store, std::u16string serviceCode)
    : Screen("COtpViewDlg"), ctx_(ctx), store_(store), serviceCode_(std::move(serviceCode)) {}

COtpViewDlg::~COtpViewDlg() {
  // The seed record and the hardware bytes are wiped when the screen closes.
  Cleanse(key_.data(), key_.size());
  Cleanse(hw_.data(), hw_.size());
}

const OtpViewLayout& COtpViewDlg::Layout() const {
  return PickLayout(kOtpViewLayouts, profile_, ctx_.ui.ScreenSize());
}

void COtpViewDlg::OnInit() {
  profile_ = GetScreenProfile(ctx_.ui.ScreenSize());
  // The code is cut to kServiceCodeField - 1 bytes before any lookup, and this same key is used
  // later by UpdateService.
  code_ = Cp949FromWide(serviceCode_).substr(0, kServiceCodeField - 1);
  // Both records are cleared first, so a failed lookup leaves zeros rather than bytes from an
  // earlier use.
  key_.fill(0);
  service_.fill(0);
  const bool keyFound = store_.FindKey(code_, key_) == 0;
  const bool serviceFound = store_.FindService(code_, service_) == 0;
  // Without its seed there is no password worth showing: a zero seed would still give digits.
  found_ = keyFound && serviceFound;
  hw_.fill(0);
  if (found_) {
    // The hardware bytes are gathered only for a found token; otherwise they stay zero and no
    // password is made.
    HwInfo(ctx_.platform.files, ctx_.platform.adapters, ctx_.platform.clock, store_.Directory(),
           hw_.data());
  }
  Window().SetSoftKeys(kMenuOtpView);
  RefreshOtpAndStartTimer();
}

void COtpViewDlg::RefreshOtp() {
  if (!found_)
    return;
  const OtpEngine engine(ctx_.platform.clock);
  // The engine takes the seed, the last generation time and the counter together with the hardware
  // bytes. It returns the password, the new state and the clock reading it used.
  OtpGeneration generation = engine.GenerateServiceOtp(KeySeed(key_), LastOtpTimeOf(service_),
                                                       GenerationCounterOf(service_), hw_.data());
  // Memory only: the counter reaches the service file with its next rewrite.
  SetOtpState(service_, generation.lastOtpTime, generation.generationCounter);
  store_.UpdateService(code_, service_);
  otpText_ = WideFromCp949(generation.otp);
  // The narrow copy of the password is wiped once it has been converted.
  Cleanse(generation.otp);
  expiryText_ = WideFromCp949(KeyExpireDate(key_)).substr(0, 8);
  // The countdown starts from the second of the same clock reading that made the password, not
  // from a fresh read.
  remainingSeconds_ = CountdownStart(generation.reading.second);
  countdownText_ = FormatCountdown(ctx_.ui.Texts(), remainingSeconds_);
  Window().Invalidate();
}

void COtpViewDlg::RefreshOtpAndStartTimer() {
  RefreshOtp();
  // Without a found token no timer runs, and the screen shows only the date line.
  if (found_)
    Window().SetTimer(kOtpTimer, kOtpTimerMillis);
}

void COtpViewDlg::OnTimer(int id) {
  if (id != kOtpTimer)
    return;
  // The timer is re-armed after the work, so the next tick comes a full interval after this one
  // has been handled.
  Window().KillTimer(kOtpTimer);
  --remainingSeconds_;
  // When the count reaches zero a new password is made, and RefreshOtp restarts the count from
  // CountdownStart.
  if (remainingSeconds_ <= 0) {
    RefreshOtp();
  } else {
    countdownText_ = FormatCountdown(ctx_.ui.Texts(), remainingSeconds_);
    Window().Invalidate();
  }
  Window().SetTimer(kOtpTimer, kOtpTimerMillis);
}

void COtpViewDlg::OnCommand(int command) {
  switch (command) {
    case kCmdRegenerate:
      // The countdown is stopped while the question is up. Answering no keeps the old password,
      // and the count resumes where it stopped.
      Window().KillTimer(kOtpTimer);
      if (ctx_.ui.Message(TextId::kRegeneratePrompt, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
          MsgResult::kYes) {
        RefreshOtp();
      }
      if (found_)
        Window().SetTimer(kOtpTimer, kOtpTimerMillis);
      return;
    case kCmdShowSerial: {
      Window().KillTimer(kOtpTimer);
      COtpSerialDlg serial(ctx_, WideFromCp949(KeyOtpSN(key_)), serviceCode_,
                           WideFromCp949(ServiceNameOf(service_)));
      ctx_.ui.RunModal(serial);
      // Time passed while the serial screen was up, so a new password and a fresh countdown are
      // made rather than resuming the old count.
      RefreshOtpAndStartTimer();
      return;
    }
    case kCmdHelpDesk:
      Window().KillTimer(kOtpTimer);
      ctx_.ui.MessageBox(WideFromCp949(HelpDeskInfoOf(service_)), MsgButtons::kOk, MsgIcon::kNone);
      RefreshOtpAndStartTimer();
      return;
    case kCmdDeleteOtp:
      Window().KillTimer(kOtpTimer);
      if (ctx_.ui.Message(TextId::kDeletePrompt, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
          MsgResult::kYes) {
        // The only way this screen ends with cancel: the list deletes the token on it.
        EndDialog(DialogResult::kCancel);
        return;
      }
      RefreshOtpAndStartTimer();
      return;
    case kCmdBackToList:
      EndDialog(DialogResult::kOk);
      return;
    case kCmdCopyOtp:
      // Without a found token there is no password to copy, and no message is shown.
      if (!found_)
        return;
      if (!ctx_.ui.CopyToClipboard(otpText_, kClipboardClearMillis))
        ctx_.ui.Message(TextId::kMsgCopyUnavailable, MsgButtons::kOk, MsgIcon::kNone);
      return;
    default:
      return;
  }
}

void COtpViewDlg::OnOk() {
  EndDialog(DialogResult::kOk);
}

// The escape or back key goes back to the list: a cancel result would delete the token.
void COtpViewDlg::OnCancel() {
  EndDialog(DialogResult::kOk);
}

void COtpViewDlg::OnPaint(PaintTarget& target) {
  const OtpViewLayout& layout = Layout();
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.title);
    const auto draw = [&](std::size_t slot, Color color, std::u16string_view text,
                          TextRole role = TextRole::kStatic) {
      const TextSlot& s = layout.slots[slot];
      DrawTextBox(surface, s.fontHeight, color, kFontWeightBold, s.box, kTextCenter, text, role);
    };
    // The date line reads the clock at each paint, so it advances with the timer's invalidations.
    draw(0, kBlack, FormatDateLine(ctx_.ui.Texts(), ctx_.platform.clock.Local()));
    // For an unknown token only the date line is drawn.
    if (!found_)
      return;
    draw(1, kOtpRed, otpText_);
    draw(2, kBlack, countdownText_, TextRole::kTicking);
    draw(3, kBlack, FormatExpiryLine(ctx_.ui.Texts(), expiryText_));
  });
}

}  // namespace ravo
