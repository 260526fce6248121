// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

#include "app/Canvas.h"
#include "app/Screen.h"
#include "app/Ui.h"

namespace ravo {

// The intro picture of each profile, 0 to 6.
inline constexpr std::array<std::int32_t, 7> kIntroLayout = {191, 191, 191, 191, 195, 195, 195};

inline constexpr int kIntroTimer = 101;
inline constexpr int kIntroMillis = 3000;

// Where a picture of `picture` size sits centred in `client` (integer halves, toward zero).
Rect CentredBox(Size client, Size picture);

// The first screen: a picture for three seconds, or until a tap.
class CIntroDlg : public Screen {
 public:
  explicit CIntroDlg(Ui& ui);

  bool TakesInput() const override { return false; }
  void OnInit() override;
  void OnPaint(PaintTarget& target) override;
  void OnTimer(int id) override;
  void OnTap() override;
  void OnOk() override;
  void OnCancel() override;

  int PictureId() const;

 private:
  Ui& ui_;
  int profile_ = -1;
  PaintCache cache_;
};

}  // namespace ravo
