// SPDX-License-Identifier: Apache-2.0
#include "pin/PinPairDlg.h"

#include "app/Profile.h"
#include "crypto/Secure.h"
#include "pin/PinRules.h"

namespace ravo {

// The look is copied, but its layouts pointer is kept as it is, so it must point at a table that
// outlives the screen, such as the namespace-level layout arrays.
CPinPairDlg::CPinPairDlg(std::string className, AppContext& ctx, const PinPairLook& look)
    : Screen(std::move(className)),
      ctx_(ctx),
      store_(ctx.platform.files, ctx.platform.adapters, ctx.platform.clock,
             ctx.paths.StoreDirectory(), ctx.paths.IconDirectory()),
      look_(look) {}

// The result is wiped when the screen goes, so a caller must copy ResultPin while the screen still
// lives, as ChangePinStep does.
CPinPairDlg::~CPinPairDlg() {
  Cleanse(resultPin_);
}

const PinPairLayout& CPinPairDlg::Layout() const {
  return PickLayout(*look_.layouts, profile_, ctx_.ui.ScreenSize());
}

// profile_ is set before Layout() is first called, because Layout picks the record by profile.
void CPinPairDlg::OnInit() {
  profile_ = GetScreenProfile(ctx_.ui.ScreenSize());
  const PinPairLayout& layout = Layout();
  Window().CreateEdit(EditSpec{look_.field1, layout.field1, kMaxPinLength, true, true, false});
  Window().CreateEdit(EditSpec{look_.field2, layout.field2, kMaxPinLength, true, true, false});
  Window().SetSoftKeys(look_.menu);
  Window().SetFocus(look_.field1);
}

void CPinPairDlg::OnPaint(PaintTarget& target) {
  const PinPairLayout& layout = Layout();
  const TextTable& texts = ctx_.ui.Texts();
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.titleBitmap);
    for (const auto& [box, text] :
         {std::pair{layout.title, look_.title}, std::pair{layout.label1, look_.label1},
          std::pair{layout.label2, look_.label2}, std::pair{layout.hint, TextId::kPinHint}}) {
      DrawTextBox(surface, layout.fontHeight, kBlack, kFontWeightBold, box, kTextTopLeft,
                  texts.Get(text));
    }
  });
}

// The fields are tested in order and the first short one gets the focus. For example, 6 characters
// then 5 gives one message and the focus on field 2.
bool CPinPairDlg::LengthsOk(std::u16string_view first, std::u16string_view second) {
  for (const auto& [text, field] :
       {std::pair{first, look_.field1}, std::pair{second, look_.field2}}) {
    if (!PinLengthOk(text)) {
      Notice(look_.lengthMessage);
      Window().SetFocus(field);
      return false;
    }
  }
  return true;
}

// Every notice is a plain message with only an OK button and no icon.
void CPinPairDlg::Notice(TextId text) {
  ctx_.ui.Message(text, MsgButtons::kOk, MsgIcon::kNone);
}

}  // namespace ravo
