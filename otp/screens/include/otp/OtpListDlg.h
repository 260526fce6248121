// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/Screen.h"
#include "otp/Logo.h"
#include "store/TokenStore.h"

namespace ravo {

// The list screen's record: the title block only; the list fills the rest of the client area.
struct OtpListLayout {
  std::int32_t bitmapId;
  Rect title;
};
static_assert(sizeof(OtpListLayout) == 5 * sizeof(std::int32_t));

extern const std::array<OtpListLayout, 6> kOtpListLayouts;

inline constexpr int kListTokens = 1028;
inline constexpr int kLogoSide = 45;

inline constexpr int kCmdAbout = 32828;
inline constexpr int kCmdRegisterNew = 32829;
inline constexpr int kCmdChangePin = 32830;
inline constexpr int kCmdHelp = 32831;
inline constexpr int kCmdQuit = 32832;

// The main screen: every registered service with its logo. A tap shows its password; the soft
// keys quit, register a new service, change the PIN and show the product and help texts. While
// nothing is registered it asks for a registration instead of showing an empty list.
class COtpListDlg : public Screen {
 public:
  COtpListDlg(AppContext& ctx, TokenStore& store, std::u16string pin);
  ~COtpListDlg() override;

  void OnInit() override;
  void OnPaint(PaintTarget& target) override;
  void OnCommand(int command) override;
  void OnListClick(int listId, int index) override;
  void OnListSelect(int listId, int index) override;
  // The OK key opens the highlighted service as a tap does; without a highlight it does nothing.
  void OnOk() override;
  // The back key asks, as "종료" does, rather than ending the program unasked.
  void OnCancel() override;

  const std::u16string& CurrentPin() const { return currentPin_; }
  const OtpListLayout& Layout() const;

  // Rebuilds the list from the store: names in store order, each with its own logo, read only
  // when the front end draws the item.
  void FillServiceList();
  void OpenOtpScreen(const std::u16string& serviceCode);
  void RegisterNewService();

 private:
  // While nothing is registered, asks for a registration; false when the user declined.
  bool RegistrationPrompt();
  // Removes the token from both lists and their files; false after telling the user it failed.
  bool DeleteToken(const std::string& code);
  void Quit();

  AppContext& ctx_;
  TokenStore& store_;
  std::u16string currentPin_;
  int profile_ = -1;
  int highlighted_ = -1;
  PaintCache cache_;
  LogoCache logos_;
  // The store's services differ from what the list shows (a deletion, a registration): only then
  // is the list filled again when a password screen closes.
  bool listStale_ = true;
};

}  // namespace ravo
