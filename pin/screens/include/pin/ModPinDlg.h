// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>

#include "pin/PinPairDlg.h"

namespace ravo {

extern const std::array<PinPairLayout, 6> kModPinLayouts;

inline constexpr int kModPinCurrentField = 1000;
inline constexpr int kModPinNewField = 1001;
inline constexpr int kCmdModPinChange = 32799;
inline constexpr int kCmdModPinCancel = 32800;

// Takes the current PIN and a new one. It checks the current PIN but changes nothing on disk:
// the caller re-keys the store with the PIN it returns.
class CModPinDlg : public CPinPairDlg {
 public:
  explicit CModPinDlg(AppContext& ctx);

  void OnCommand(int id) override;
  void OnOk() override;
  void OnCancel() override;

 private:
  void Change();
};

}  // namespace ravo
