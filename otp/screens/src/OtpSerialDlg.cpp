// SPDX-License-Identifier: Apache-2.0
#include "otp/OtpSerialDlg.h"

#include "app/Profile.h"
#include "otp/Logo.h"

namespace ravo {

// One row per screen profile; the logo rectangle is left, top, width and height. For example, the
// 640 x 480 row draws a 90 x 90 logo at (150, 110), with larger fonts than the smaller profiles.
const std::array<OtpSerialLayout, 6> kOtpSerialLayouts = {{
    // 320 x 240
    {0,
     186,
     {0, 0, 320, 25},
     {60, 50, 60, 60},
     {20, {140, 60, 320, 123}},
     {25, {0, 140, 320, 165}}},
    // 240 x 320
    {0,
     183,
     {0, 0, 240, 25},
     {39, 80, 60, 60},
     {20, {110, 90, 240, 153}},
     {25, {0, 170, 240, 195}}},
    // 240 x 400: the same block, lower on the taller screen
    {0,
     183,
     {0, 0, 240, 25},
     {39, 110, 60, 60},
     {20, {110, 120, 240, 183}},
     {25, {0, 200, 240, 225}}},
    // 320 x 320
    {0,
     186,
     {0, 0, 320, 25},
     {60, 80, 60, 60},
     {20, {140, 90, 320, 153}},
     {25, {0, 170, 320, 195}}},
    // 640 x 480
    {0,
     183,
     {0, 0, 480, 50},
     {150, 110, 90, 90},
     {30, {270, 120, 640, 215}},
     {40, {0, 250, 640, 290}}},
    // 480 x 800
    {0,
     183,
     {0, 0, 480, 50},
     {70, 200, 120, 120},
     {36, {215, 215, 480, 330}},
     {48, {0, 380, 480, 430}}},
}};

std::u16string GroupSerial(std::u16string_view serial) {
  // substr clamps the length at the end of the text, and a start past the end gives an empty part.
  // So "123456" becomes "1234-56-", and characters beyond the twelfth are dropped.
  auto part = [&](std::size_t from) {
    return from < serial.size() ? std::u16string(serial.substr(from, 4)) : std::u16string();
  };
  return part(0) + u"-" + part(4) + u"-" + part(8);
}

COtpSerialDlg::COtpSerialDlg(AppContext& ctx, std::u16string serial, std::u16string serviceCode,
                             std::u16string serviceName)
    : Screen("COtpSerialDlg"),
      ctx_(ctx),
      serial_(std::move(serial)),
      serviceCode_(std::move(serviceCode)),
      serviceName_(std::move(serviceName)) {}

void COtpSerialDlg::OnInit() {
  // The profile is taken at initialisation; Layout combines it with the screen size as read at
  // each call.
  profile_ = GetScreenProfile(ctx_.ui.ScreenSize());
}

const OtpSerialLayout& COtpSerialDlg::Layout() const {
  return PickLayout(kOtpSerialLayouts, profile_, ctx_.ui.ScreenSize());
}

void COtpSerialDlg::OnPaint(PaintTarget& target) {
  const OtpSerialLayout& layout = Layout();
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.title);
    // A logo that cannot be read now is looked for again at the next paint.
    if (!logo_)
      logo_ = LoadLogo(ctx_.platform.files, ctx_.paths, serviceCode_);
    DrawStretchedBitmap(surface, layout.logo, logo_ ? &*logo_ : nullptr);
    // The name is drawn top-left in black inside the heading text; the grouped serial is centred
    // in red below it.
    DrawTextBox(surface, layout.name.fontHeight, kBlack, kFontWeightBold, layout.name.box,
                kTextTopLeft, ctx_.ui.Texts().Format(TextId::kSerialHeading, {serviceName_}));
    DrawTextBox(surface, layout.serial.fontHeight, kOtpRed, kFontWeightBold, layout.serial.box,
                kTextCenter, GroupSerial(serial_));
  });
}

}  // namespace ravo
