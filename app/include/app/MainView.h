#pragma once

#include <array>
#include <cstdint>

#include "app/Canvas.h"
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

// What a front end offers the frame when it is created.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // The command bar with the framework's bar id, its menu, no adornments and a fixed size.
  virtual bool CreateCommandBar(int barId, int menuId) = 0;
};

inline constexpr int kCommandBarId = 59392;  // 0xE800

// The top-level window.
class CMainFrame {
 public:
  // 0, or -1 when the frame or its command bar cannot be made (the program does not start).
  int OnCreate(FrameHost& host);
};

// The view under every screen: it starts the flow at its first update, paints the title strip and
// turns a minimise into the quit prompt.
class CRAVOView {
 public:
  CRAVOView(Ui& ui, FlowViews& views, TokenStore& store);

  void OnInitialUpdate();
  void OnPaint(PaintTarget& target);
  // The window was minimised (the close button minimises too).
  void OnMinimized();

  const ScreenFlow& Flow() const { return flow_; }
  const PaintCache& Cache() const { return cache_; }

 private:
  Ui& ui_;
  ScreenFlow flow_;
  PaintCache cache_;
};

// The front end as the program drives it.
class FrontEnd : public Ui, public FrameHost {
 public:
  // Creates the frame, shows the window with the view, runs the view's first update and the
  // message loop. Returns the exit status.
  virtual int RunApplication(CMainFrame& frame, CRAVOView& view) = 0;
};

}  // namespace ravo
