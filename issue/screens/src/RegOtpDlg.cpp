// SPDX-License-Identifier: Apache-2.0
#include "issue/RegOtpDlg.h"

#include <algorithm>

#include "app/Profile.h"
#include "app/Texts.h"
#include "crypto/Secure.h"
#include "issue/IssueToken.h"
#include "platform/Codepage.h"
#include "store/PinKey.h"

namespace ravo {

// Holds one record per screen profile. In every record the percent box ends just above the bar:
// for 320 x 240 the box ends at 83 and the bar starts at 86.
const std::array<RegOtpLayout, 6> kRegOtpLayouts = {{
    // 320 x 240
    {13, 186, {0, 0, 320, 25}, {55, 35, 290, 61}, {55, 70, 290, 83}, {55, 86, 265, 116}},
    // 240 x 320
    {13, 183, {0, 0, 240, 25}, {20, 60, 220, 86}, {20, 95, 220, 108}, {20, 112, 220, 142}},
    // 240 x 400
    {13, 183, {0, 0, 240, 25}, {20, 60, 220, 86}, {20, 95, 220, 108}, {20, 112, 220, 142}},
    // 320 x 320
    {13, 186, {0, 0, 320, 25}, {55, 35, 290, 61}, {55, 70, 290, 83}, {55, 86, 265, 116}},
    // 640 x 480
    {24, 183, {0, 0, 480, 50}, {110, 80, 530, 128}, {110, 140, 530, 164}, {110, 172, 530, 226}},
    // 480 x 800
    {24, 183, {0, 0, 480, 50}, {40, 120, 440, 168}, {40, 180, 440, 204}, {40, 212, 440, 266}},
}};

// Position 0 gives the initializing text, and position 40 gives "40% ...".
std::u16string PercentText(const TextTable& texts, int position) {
  if (position == 0)
    return std::u16string(texts.Get(TextId::kInitializing));
  return NumberText(position) + u"% ...";
}

CRegOtpDlg::CRegOtpDlg(AppContext& ctx, TokenStore& store, std::u16string pin,
                       std::u16string serviceCode)
    : Screen("CRegOtpDlg"),
      ctx_(ctx),
      store_(store),
      pin_(std::move(pin)),
      serviceCode_(std::move(serviceCode)) {}

CRegOtpDlg::~CRegOtpDlg() {
  // The PIN copy is cleared when the screen is destroyed, whichever way the screen ended.
  Cleanse(pin_);
}

const RegOtpLayout& CRegOtpDlg::Layout() const {
  return PickLayout(kRegOtpLayouts, profile_, ctx_.ui.ScreenSize());
}

void CRegOtpDlg::OnInit() {
  // profile_ must be set before Layout() is called for the bar.
  profile_ = GetScreenProfile(ctx_.ui.ScreenSize());
  Window().CreateProgress(ProgressSpec{kProgressIssuance, Layout().bar});
  position_ = 0;
  Window().SetProgress(kProgressIssuance, position_);
  // The issuance itself starts from OnTimer, kIssueStartMillis after this, and OnInit returns at
  // once.
  Window().SetTimer(kIssueStartTimer, kIssueStartMillis);
}

void CRegOtpDlg::OnTimer(int id) {
  // The started_ flag together with the timer kill makes the issuance run only once, even if the
  // timer fires again.
  if (id != kIssueStartTimer || started_)
    return;
  Window().KillTimer(kIssueStartTimer);
  started_ = true;
  // The PIN key and the CP949 code are built once for the call. The screen passes itself as the
  // progress object that IssueToken reports to.
  const PinKey pin(pin_);
  const std::string code = Cp949FromWide(serviceCode_);
  int result = -1;
  try {
    result = IssueToken(ctx_.platform, ctx_.ui, ctx_.serverUrl, code, pin, store_, *this);
  } catch (const ScreensLocked&) {
    // The idle lock closed a box the issuance showed. After a failure the program still ends as
    // a failure; after a success (the clock notice) the lock goes on as anywhere else.
    ServiceRecord stored{};
    // A stored record tells a completed issuance from a failed one. If the record is found, the
    // lock exception goes on up; if it is not found, the program ends as a failure.
    if (store_.FindService(code, stored) == 0)
      throw;
    ctx_.ui.EndProgram(kExitFailure);
  }
  // Its message has been shown; an issuance is never retried.
  if (result != 0) {
    ctx_.ui.EndProgram(kExitFailure);
    return;
  }
  // OnOk ends the dialog with OK only when finished_ has been set through MarkFinished. Otherwise
  // it asks whether to quit.
  OnOk();
}

void CRegOtpDlg::OnOk() {
  if (finished_) {
    EndDialog(DialogResult::kOk);
    return;
  }
  // Any answer other than No ends the program with the success status.
  if (ctx_.ui.Message(TextId::kQuitNevaPrompt, MsgButtons::kYesNo, MsgIcon::kQuestion) !=
      MsgResult::kNo)
    ctx_.ui.EndProgram(kExitOk);
}

void CRegOtpDlg::OnCancel() {
  if (finished_) {
    ctx_.ui.Message(TextId::kStillIssuingText, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  if (ctx_.ui.Message(TextId::kQuitPrompt, MsgButtons::kYesNo, MsgIcon::kQuestion) !=
      MsgResult::kNo)
    ctx_.ui.EndProgram(kExitOk);
}

void CRegOtpDlg::OnPaint(PaintTarget& target) {
  const RegOtpLayout& layout = Layout();
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.title);
    DrawTextBox(surface, layout.fontHeight, kBlack, kFontWeightBold, layout.message, kTextTopLeft,
                ctx_.ui.Texts().Get(TextId::kIssuingText));
    DrawTextBox(surface, layout.fontHeight, kBlack, kFontWeightBold, layout.percent, kTextTopLeft,
                PercentText(ctx_.ui.Texts(), position_));
  });
}

void CRegOtpDlg::InvalidateScreen() {
  Window().Invalidate();
}

void CRegOtpDlg::StepProgress() {
  // Each step adds 20 and stops at 100, so 80 becomes 100 and 100 stays 100.
  position_ = std::min(100, position_ + kProgressStep);
}

// The exchange blocks the screen: what it shows is painted now or not at all.
void CRegOtpDlg::RepaintBar() {
  Window().SetProgress(kProgressIssuance, position_);
  Window().InvalidateRect(Layout().percent);
  Window().UpdateNow();
}

void CRegOtpDlg::InvalidatePercentText() {
  // Only the percent box is invalidated, and it is painted at once, as in RepaintBar.
  Window().InvalidateRect(Layout().percent);
  Window().UpdateNow();
}

void CRegOtpDlg::MarkFinished() {
  // This is the only place finished_ is set. TakesInput and the OK and Cancel handlers all read
  // it.
  finished_ = true;
}

}  // namespace ravo
