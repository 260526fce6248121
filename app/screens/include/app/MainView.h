// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>

#include "app/Canvas.h"
#include "app/FrontEnd.h"
#include "app/Geometry.h"
#include "app/ScreenFlow.h"
#include "app/Ui.h"

namespace ravo {

// A font height and the box it is drawn into.
struct TextSlot {
  std::int32_t fontHeight;
  Rect box;
};

// The main view's record: title bitmap, title box and five text slots that nothing draws into.
struct RavoViewLayout {
  std::int32_t bitmapId;
  Rect title;
  std::array<TextSlot, 5> slots;
};
static_assert(sizeof(RavoViewLayout) == 30 * sizeof(std::int32_t));

extern const std::array<RavoViewLayout, 6> kRavoViewLayouts;

// The top-level window.
class CMainFrame : public MainFrameWindow {
 public:
  int OnCreate(FrameHost& host) override;
};

// The view under every screen: it starts the flow at its first update, paints the title strip and
// turns a minimise into the quit prompt.
class CRAVOView : public MainViewWindow {
 public:
  CRAVOView(Ui& ui, FlowViews& views, TokenStore& store, int lockAfterSeconds = 0);

  void OnInitialUpdate() override;
  void OnPaint(PaintTarget& target) override;
  void OnMinimized() override;

  const ScreenFlow& Flow() const { return flow_; }
  const PaintCache& Cache() const { return cache_; }

 private:
  Ui& ui_;
  ScreenFlow flow_;
  PaintCache cache_;
};

}  // namespace ravo
