// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>

#include "pin/PinPairDlg.h"

namespace ravo {

extern const std::array<PinPairLayout, 6> kRegPinLayouts;

inline constexpr int kRegPinNewField = 1003;
inline constexpr int kRegPinConfirmField = 1004;
inline constexpr int kCmdRegPinRegister = 32793;
inline constexpr int kCmdRegPinCancel = 32794;

// The first PIN on a machine without a store. It writes the authentication file itself before it
// returns OK; cancel (after the quit prompt) ends the start-up.
class CRegPinDlg : public CPinPairDlg {
 public:
  explicit CRegPinDlg(AppContext& ctx);

  void OnCommand(int id) override;
  void OnOk() override;
  void OnCancel() override;

 private:
  void Register();
  void CancelPrompt();
};

}  // namespace ravo
