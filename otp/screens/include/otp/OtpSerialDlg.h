// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/MainView.h"
#include "app/Screen.h"

namespace ravo {

// The serial screen's record: an unused integer, the title block, where the logo goes (left, top,
// width, height) and two text slots, the name block and the serial line.
struct OtpSerialLayout {
  std::int32_t unused;
  std::int32_t bitmapId;
  Rect title;
  Rect logo;
  TextSlot name;
  TextSlot serial;
};
static_assert(sizeof(OtpSerialLayout) == 20 * sizeof(std::int32_t));

extern const std::array<OtpSerialLayout, 6> kOtpSerialLayouts;

// "1234-5678-9012": characters 0-3, 4-7 and 8-11 with the dashes always drawn.
std::u16string GroupSerial(std::u16string_view serial);

// Which token the handset holds for one service: its logo, its name and the serial number.
class COtpSerialDlg : public Screen {
 public:
  COtpSerialDlg(AppContext& ctx, std::u16string serial, std::u16string serviceCode,
                std::u16string serviceName);

  void OnInit() override;
  void OnPaint(PaintTarget& target) override;

  const OtpSerialLayout& Layout() const;

 private:
  AppContext& ctx_;
  std::u16string serial_;
  std::u16string serviceCode_;
  std::u16string serviceName_;
  int profile_ = -1;
  PaintCache cache_;
  std::optional<Bitmap> logo_;
};

}  // namespace ravo
