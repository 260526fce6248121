// SPDX-License-Identifier: Apache-2.0
#include "otp/OtpListDlg.h"

#include "app/Profile.h"
#include "app/Resources.h"
#include "app/Texts.h"
#include "crypto/Secure.h"
#include "issue/InputCode.h"
#include "issue/RegCpList.h"
#include "issue/RegOtpDlg.h"
#include "issue/RegSvcDlg.h"
#include "otp/Logo.h"
#include "otp/OtpSerialDlg.h"
#include "otp/OtpViewDlg.h"
#include "pin/PinChange.h"
#include "platform/Codepage.h"
#include "store/PinKey.h"
#include "store/Records.h"

namespace ravo {

// One row per screen profile, in the order given by the comments. The title block's height (25 or
// 50) decides where OnInit starts the list.
const std::array<OtpListLayout, 6> kOtpListLayouts = {{
    {186, {0, 0, 320, 25}},  // 320 x 240
    {183, {0, 0, 240, 25}},  // 240 x 320
    {183, {0, 0, 240, 25}},  // 240 x 400
    {186, {0, 0, 320, 25}},  // 320 x 320
    {183, {0, 0, 480, 50}},  // 640 x 480
    {183, {0, 0, 480, 50}},  // 480 x 800
}};

COtpListDlg::COtpListDlg(AppContext& ctx, TokenStore& store, std::u16string pin)
    : Screen("COtpListDlg"),
      ctx_(ctx),
      store_(store),
      currentPin_(std::move(pin)),
      logos_(ctx.platform.files, ctx.paths, kLogoSide) {}

COtpListDlg::~COtpListDlg() {
  // The PIN is wiped when the list screen goes away.
  Cleanse(currentPin_);
}

const OtpListLayout& COtpListDlg::Layout() const {
  return PickLayout(kOtpListLayouts, profile_, ctx_.ui.ScreenSize());
}

void COtpListDlg::OnInit() {
  const Size screen = ctx_.ui.ScreenSize();
  profile_ = GetScreenProfile(screen);
  Window().SetSoftKeys(kMenuOtpList);
  // The list takes the client area below the title strip.
  const int clientHeight = screen.height - SoftKeyBarHeight(screen);
  const int titleHeight = Layout().title.Height();
  Window().CreateList(
      ListSpec{kListTokens, {0, titleHeight, screen.width, clientHeight}, ListMode::kIcons, {}, 0});
  // The loop repeats because a registration can end without adding a key. It leaves only once a
  // key exists, or when the user declines, which ends this screen with cancel before any list is
  // filled.
  while (store_.KeyCount() == 0) {
    if (!RegistrationPrompt()) {
      EndDialog(DialogResult::kCancel);
      return;
    }
  }
  FillServiceList();
}

// Returns true even when the registration itself failed or was abandoned; callers loop on KeyCount
// to find out whether anything was added.
bool COtpListDlg::RegistrationPrompt() {
  if (ctx_.ui.Message(TextId::kRegisterPrompt, MsgButtons::kYesNo, MsgIcon::kQuestion) !=
      MsgResult::kYes) {
    return false;
  }
  RegisterNewService();
  return true;
}

void COtpListDlg::FillServiceList() {
  const int count = store_.KeyCount();
  std::vector<ListItem> items;
  std::vector<std::string> codes;
  items.reserve(static_cast<std::size_t>(count));
  codes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ServiceRecord record{};
    // Filling stops at the first record the store can't give, so the list shows only the services
    // before it. Item i keeps store index i, which OnListClick relies on to map a tap back to a
    // record.
    if (store_.ServiceAt(i, record) != 0)
      break;
    items.push_back(ListItem{WideFromCp949(ServiceNameOf(record)), i});
    codes.push_back(ServiceCodeOf(record));
  }
  // Item i shows image i; a logo that cannot be read gets a blank picture of its own, so that
  // every other item still shows its own logo.
  Window().SetListItemsLazily(
      kListTokens, std::move(items), [this, codes = std::move(codes)](int image) {
        // The front end asks for the image by item index; an index outside the captured codes gets
        // a blank logo instead of a lookup.
        if (image < 0 || static_cast<std::size_t>(image) >= codes.size())
          return Bitmap(kLogoSide, kLogoSide, 0x000000);
        return logos_.Get(WideFromCp949(codes[static_cast<std::size_t>(image)]));
      });
  listStale_ = false;
  Window().Invalidate();
}

void COtpListDlg::OnListClick(int listId, int index) {
  // The list index is the store index, because FillServiceList keeps the two aligned; a record
  // that can't be read makes the tap do nothing.
  if (listId != kListTokens || index < 0)
    return;
  ServiceRecord record{};
  if (store_.ServiceAt(index, record) != 0)
    return;
  OpenOtpScreen(WideFromCp949(ServiceCodeOf(record)));
}

void COtpListDlg::OnListSelect(int listId, int index) {
  if (listId == kListTokens)
    highlighted_ = index;
}

void COtpListDlg::OnOk() {
  // highlighted_ stays -1 until the list reports a selection, so OK does nothing before one.
  if (highlighted_ >= 0)
    OnListClick(kListTokens, highlighted_);
}

bool COtpListDlg::DeleteToken(const std::string& code) {
  const PinKey pin(currentPin_);
  // If the key can't be removed, nothing else is touched: the service record, the lists and the
  // cached logo stay as they were.
  if (store_.RemoveKey(pin, code) != 0) {
    ctx_.ui.Message(TextId::kMsgDeleteFailed, MsgButtons::kOk, MsgIcon::kNone);
    return false;
  }
  // Once the key file no longer holds the seed the token is gone, whatever becomes of its
  // service record: a service without its key is dropped whenever the lists are read, as the
  // reload does here.
  store_.RemoveService(pin, code);
  // Both lists are reloaded after the removals so that KeyCount and ServiceAt reflect the
  // deletion.
  store_.LoadKeys(pin);
  store_.LoadServices(pin);
  // Forgetting the logo means a later registration of the same code reads its new file instead of
  // the cached picture.
  logos_.Forget(WideFromCp949(code));
  listStale_ = true;
  return true;
}

void COtpListDlg::OpenOtpScreen(const std::u16string& serviceCode) {
  COtpViewDlg view(ctx_, store_, serviceCode);
  // A cancel result only comes from the password screen after the user confirmed deletion.
  if (ctx_.ui.RunModal(view) == DialogResult::kCancel)
    DeleteToken(Cp949FromWide(serviceCode));
  // A visit alone changes only the service's password state, which the list does not show.
  if (listStale_)
    FillServiceList();
  // After a deletion the store may be empty. Registering again runs RegisterNewService, which
  // opens a nested password screen. Declining here ends the program.
  while (store_.KeyCount() == 0) {
    if (!RegistrationPrompt()) {
      ctx_.ui.EndProgram(kExitOk);
      return;
    }
  }
  // A registration made inside the loop marks the list stale, so the list is filled a second time.
  if (listStale_)
    FillServiceList();
}

void COtpListDlg::RegisterNewService() {
  CRegSvcDlg choice(ctx_);
  if (ctx_.ui.RunModal(choice) != DialogResult::kOk)
    return;
  std::u16string code;
  // Any choice other than code entry or the provider list ends the registration without issuing.
  if (choice.Choice() == kChoiceCode) {
    CInputCode input(ctx_, store_);
    if (ctx_.ui.RunModal(input) != DialogResult::kOk)
      return;
    code = input.Code();
  } else if (choice.Choice() == kChoiceList) {
    CRegCpList list(ctx_, store_);
    if (ctx_.ui.RunModal(list) != DialogResult::kOk)
      return;
    code = list.ChosenId();
  } else {
    return;
  }
  if (code.empty())
    return;

  CRegOtpDlg issuance(ctx_, store_, currentPin_, code);
  const DialogResult issued = ctx_.ui.RunModal(issuance);
  // Even a failed issuance may have written the service's logo or one of its records.
  logos_.Forget(code);
  listStale_ = true;
  if (issued != DialogResult::kOk)
    return;

  const std::string narrow = Cp949FromWide(code);
  KeyRecord key{};
  ServiceRecord service{};
  // Return values are not checked: the records start zero-filled, and a lookup that finds nothing
  // leaves them that way for the serial screen.
  store_.FindKey(narrow, key);
  store_.FindService(narrow, service);
  COtpSerialDlg serial(ctx_, WideFromCp949(KeyOtpSN(key)), WideFromCp949(ServiceCodeOf(service)),
                       WideFromCp949(ServiceNameOf(service)));
  // The key record is wiped as soon as its serial has been copied, before the serial screen runs.
  Cleanse(key.data(), key.size());
  ctx_.ui.RunModal(serial);
  // After the serial screen the new service's password is shown; OpenOtpScreen also refills the
  // list, which was marked stale above.
  OpenOtpScreen(code);
}

void COtpListDlg::Quit() {
  // The program ends only when the user confirms; otherwise the list stays up.
  if (ConfirmQuit(ctx_.ui))
    ctx_.ui.EndProgram(kExitOk);
}

void COtpListDlg::OnCancel() {
  Quit();
}

void COtpListDlg::OnCommand(int command) {
  switch (command) {
    case kCmdQuit:
      Quit();
      return;
    case kCmdAbout:
      ctx_.ui.Message(TextId::kStringAbout, MsgButtons::kOk, MsgIcon::kInformation);
      return;
    case kCmdRegisterNew:
      RegisterNewService();
      return;
    case kCmdChangePin:
      ChangePinStep(ctx_, store_, currentPin_);
      return;
    case kCmdHelp:
      ctx_.ui.Message(TextId::kStringHelp, MsgButtons::kOk, MsgIcon::kInformation);
      return;
    default:
      return;
  }
}

void COtpListDlg::OnPaint(PaintTarget& target) {
  const OtpListLayout& layout = Layout();
  // Only the title block is drawn here; the list created in OnInit covers the rest of the client
  // area.
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.title);
  });
}

}  // namespace ravo
