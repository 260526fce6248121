// SPDX-License-Identifier: Apache-2.0
#include "issue/RegCpList.h"

#include "app/Message.h"
#include "app/Profile.h"
#include "app/Resources.h"
#include "issue/InputCode.h"
#include "issue/KeyExchange.h"
#include "platform/Codepage.h"

namespace ravo {
namespace {

// Only the first box, the list's place, is filled. The other five boxes and the unused field stay
// zero.
constexpr RegCpListLayout MakeLayout(int font, std::int32_t bitmap, Rect title, Rect list) {
  return RegCpListLayout{font, 0, bitmap, title, {list, {}, {}, {}, {}, {}}};
}

}  // namespace

// This screen's paint reads only the bitmap and the title rectangle of these records, and OnInit
// reads only the first box.
const std::array<RegCpListLayout, 6> kRegCpListLayouts = {{
    MakeLayout(13, 186, {0, 0, 320, 25}, {0, 25, 320, 214}),  // 320 x 240
    MakeLayout(12, 183, {0, 0, 240, 25}, {0, 25, 240, 294}),  // 240 x 320
    MakeLayout(12, 183, {0, 0, 240, 25}, {0, 25, 240, 374}),  // 240 x 400
    MakeLayout(13, 186, {0, 0, 320, 25}, {0, 25, 320, 294}),  // 320 x 320
    MakeLayout(23, 183, {0, 0, 480, 50}, {0, 50, 640, 428}),  // 640 x 480
    MakeLayout(23, 183, {0, 0, 480, 50}, {0, 50, 480, 748}),  // 480 x 800
}};

// Position 3 and the name "Bank" give "3. Bank".
std::u16string ServiceItemText(int position, std::u16string_view name) {
  std::u16string text = NumberText(position);
  text.append(u". ").append(name);
  return text;
}

std::u16string ConfirmRegistrationText(const TextTable& texts, std::u16string_view name) {
  return texts.Format(TextId::kConfirmRegisterService, {name});
}

CRegCpList::CRegCpList(AppContext& ctx, TokenStore& store)
    : Screen("CRegCpList"), ctx_(ctx), store_(store) {}

// profile_ is set in OnInit, so later calls use that cached profile, while the size is read anew
// on each call.
const RegCpListLayout& CRegCpList::Layout() const {
  return PickLayout(kRegCpListLayouts, profile_, ctx_.ui.ScreenSize());
}

void CRegCpList::OnInit() {
  profile_ = GetScreenProfile(ctx_.ui.ScreenSize());
  Window().SetSoftKeys(kMenuCpList);
  // The list is created before the fetch, so it stands on screen, empty, while the busy notice is
  // up.
  Window().CreateList(ListSpec{kListServices, Layout().boxes[0], ListMode::kRows,
                               std::u16string(ctx_.ui.Texts().Get(TextId::kServiceColumnHeading)),
                               200});
  int fetched = 0;
  {
    // The busy notice lasts only as long as the fetch and closes before any item is added.
    const BusyScope busy(ctx_.ui, ctx_.ui.Texts().Get(TextId::kFetchingServices));
    fetched = FetchServiceList(ctx_.platform.sockets, ctx_.platform.data, ctx_.platform.clock,
                               ctx_.ui, ctx_.serverUrl, entries_);
  }
  // The fetch has already shown its own error box, so the screen just leaves with Cancel.
  if (fetched != 0) {
    EndDialog(DialogResult::kCancel);
    return;
  }
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    items.push_back(ListItem{ServiceItemText(static_cast<int>(i) + 1, entries_[i].name), -1});
  Window().SetListItems(kListServices, std::move(items), {});
}

void CRegCpList::OnPaint(PaintTarget& target) {
  const RegCpListLayout& layout = Layout();
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.title);
  });
}

void CRegCpList::OnListClick(int listId, int index) {
  // Any negative index becomes -1, which means nothing is selected.
  if (listId == kListServices)
    selected_ = index < 0 ? -1 : index;
}

void CRegCpList::OnListSelect(int listId, int index) {
  OnListClick(listId, index);
}

void CRegCpList::OnCommand(int command) {
  if (command == kCmdRegisterChosen)
    RegisterSelected();
  else if (command == kCmdCancelList)
    EndDialog(DialogResult::kCancel);
}

void CRegCpList::RegisterSelected() {
  // This range check also covers an empty list and a selection that was never made.
  if (selected_ < 0 || selected_ >= static_cast<int>(entries_.size())) {
    ctx_.ui.Message(TextId::kMsgSelectService, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  const ServiceEntry& entry = entries_[static_cast<std::size_t>(selected_)];
  // The ID is checked and looked up in its CP949 form, the same form the code screen uses for the
  // store.
  const std::string id = Cp949FromWide(entry.id);
  // The server's ID becomes a record field, a request value and a file name: refuse it here,
  // before the issuance sends anything, unless it is a plain code that fits all three.
  if (!IsValidServiceCode(id)) {
    ctx_.ui.Message(TextId::kMsgBadServiceCode, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  if (store_.HasKey(id) != 0) {
    ctx_.ui.Message(TextId::kMsgAlreadyRegistered, MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  // Any answer other than Yes leaves the screen open with the selection kept.
  if (ctx_.ui.MessageBox(ConfirmRegistrationText(ctx_.ui.Texts(), entry.name), MsgButtons::kYesNo,
                         MsgIcon::kQuestion) != MsgResult::kYes) {
    return;
  }
  // The wide ID is kept, not the converted one, and the caller reads it through ChosenId().
  chosenId_ = entry.id;
  EndDialog(DialogResult::kOk);
}

// The OK key registers the highlighted service as "등록" does; on an empty list it leaves.
void CRegCpList::OnOk() {
  if (entries_.empty()) {
    EndDialog(DialogResult::kCancel);
    return;
  }
  RegisterSelected();
}

}  // namespace ravo
