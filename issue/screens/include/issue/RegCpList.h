// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/Canvas.h"
#include "app/Screen.h"
#include "issue/ServiceList.h"
#include "store/TokenStore.h"

namespace ravo {

inline constexpr int kListServices = 1019;
inline constexpr int kCmdRegisterChosen = 32801;
inline constexpr int kCmdCancelList = 32802;

// The service list's record: a font height, an integer nothing reads, the title block and six
// rectangles of which only the first, the list's place under the title, is used.
struct RegCpListLayout {
  std::int32_t fontHeight;
  std::int32_t unused;
  std::int32_t bitmapId;
  Rect title;
  std::array<Rect, 6> boxes;
};
static_assert(sizeof(RegCpListLayout) == 31 * sizeof(std::int32_t));

extern const std::array<RegCpListLayout, 6> kRegCpListLayouts;

// "%i. %s" of the position counted from 1 and the name.
std::u16string ServiceItemText(int position, std::u16string_view name);

// "[%s]을(를) 등록 하시겠습니까?" with the service's name.
std::u16string ConfirmRegistrationText(const TextTable& texts, std::u16string_view name);

// The services the issuing server offers, fetched once when the screen opens; one is picked (by a
// tap or the keyboard's highlight) and confirmed with "등록" or the OK key, and its ID becomes the
// code to issue.
class CRegCpList : public Screen {
 public:
  CRegCpList(AppContext& ctx, TokenStore& store);

  std::u16string Caption() const override {
    return std::u16string(ctx_.ui.Texts().Get(TextId::kCaptionCpList));
  }
  void OnInit() override;
  void OnPaint(PaintTarget& target) override;
  void OnCommand(int command) override;
  void OnOk() override;
  void OnListClick(int listId, int index) override;
  void OnListSelect(int listId, int index) override;

  const std::u16string& ChosenId() const { return chosenId_; }
  const std::vector<ServiceEntry>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  const RegCpListLayout& Layout() const;

 private:
  void RegisterSelected();

  AppContext& ctx_;
  TokenStore& store_;
  int profile_ = -1;
  std::vector<ServiceEntry> entries_;
  int selected_ = -1;
  std::u16string chosenId_;
  PaintCache cache_;
};

}  // namespace ravo
