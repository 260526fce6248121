// SPDX-License-Identifier: Apache-2.0
#include "app/MainView.h"

#include "app/Profile.h"
#include "app/Resources.h"
#include "app/Texts.h"

namespace ravo {

namespace {

// Stacks five slots under one another, each as tall as the font with an 8-pixel gap before the
// next, from `top` down; for font 13 and top 40, slot 0 spans 40 to 53 and slot 1 starts at 40 +
// 21 = 61.
constexpr RavoViewLayout MakeViewLayout(std::int32_t bitmap, Rect title, int font, int width,
                                        int top) {
  RavoViewLayout l{bitmap, title, {}};
  for (int i = 0; i < 5; ++i) {
    l.slots[static_cast<std::size_t>(i)] =
        TextSlot{font, Rect{0, top + i * (font + 8), width, top + i * (font + 8) + font}};
  }
  return l;
}

}  // namespace

// Rows follow the profile order 0 to 5: both 320-wide rows take the landscape strip, and the
// 240-wide rows take the portrait one, which rows 4 and 5 stretch to 480 x 50.
const std::array<RavoViewLayout, 6> kRavoViewLayouts = {
    MakeViewLayout(186, {0, 0, 320, 25}, 13, 320, 40),
    MakeViewLayout(183, {0, 0, 240, 25}, 12, 240, 60),
    MakeViewLayout(183, {0, 0, 240, 25}, 12, 240, 60),
    MakeViewLayout(186, {0, 0, 320, 25}, 13, 320, 40),
    MakeViewLayout(183, {0, 0, 480, 50}, 23, 480, 120),
    MakeViewLayout(183, {0, 0, 480, 50}, 23, 480, 120),
};

int CMainFrame::OnCreate(FrameHost& host) {
  // A -1 here keeps the program from starting.
  return host.CreateCommandBar(kCommandBarId, kMenuFrame) ? 0 : -1;
}

CRAVOView::CRAVOView(Ui& ui, FlowViews& views, TokenStore& store, int lockAfterSeconds)
    : ui_(ui), flow_(ui, views, store, lockAfterSeconds) {}

void CRAVOView::OnInitialUpdate() {
  flow_.Start();
}

void CRAVOView::OnPaint(PaintTarget& target) {
  const Size screen = ui_.ScreenSize();
  // The layout is picked again at every paint, but the title bitmap stays whatever the first paint
  // cached.
  const RavoViewLayout& layout = PickLayout(kRavoViewLayouts, GetScreenProfile(screen), screen);
  BufferedPaint(target, cache_, [&](Surface& surface) {
    DrawTitle(surface, cache_, layout.bitmapId, layout.title);
  });
}

void CRAVOView::OnMinimized() {
  // On No nothing happens and the flow keeps running.
  if (ConfirmQuit(ui_))
    ui_.EndProgram(kExitOk);
}

}  // namespace ravo
