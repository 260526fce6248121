// SPDX-License-Identifier: Apache-2.0
#include "app/IntroDlg.h"

#include "app/Profile.h"
#include "app/Resources.h"

namespace ravo {

Rect CentredBox(Size client, Size picture) {
  return Rect{(client.width - picture.width) / 2, (client.height - picture.height) / 2,
              picture.width, picture.height};
}

CIntroDlg::CIntroDlg(Ui& ui) : Screen("CIntroDlg"), ui_(ui) {}

int CIntroDlg::PictureId() const {
  const int row = profile_ == 6 ? 6 : LayoutRow(profile_, ui_.ScreenSize());
  return kIntroLayout[static_cast<std::size_t>(row)];
}

void CIntroDlg::OnInit() {
  profile_ = GetScreenProfile(ui_.ScreenSize());
  Window().SetTimer(kIntroTimer, kIntroMillis);
}

void CIntroDlg::OnPaint(PaintTarget& target) {
  BufferedPaint(target, cache_, [&](Surface& surface) {
    // The picture is kept like a title strip: loaded at the first paint only.
    if (!cache_.titleLoaded) {
      cache_.title = LoadBitmapResource(PictureId());
      cache_.titleLoaded = true;
    }
    if (!cache_.title)
      return;
    // DrawStretchedBitmap takes width and height in the right and bottom places.
    const Rect box =
        CentredBox(surface.ClientSize(), Size{cache_.title->width, cache_.title->height});
    DrawStretchedBitmap(surface, box, &*cache_.title);
  });
}

void CIntroDlg::OnTimer(int id) {
  if (id != kIntroTimer)
    return;
  Window().KillTimer(kIntroTimer);
  EndDialog(DialogResult::kOk);
}

void CIntroDlg::OnTap() {
  EndDialog(DialogResult::kOk);
}

void CIntroDlg::OnOk() {
  EndDialog(DialogResult::kOk);
}

void CIntroDlg::OnCancel() {
  EndDialog(DialogResult::kCancel);
}

}  // namespace ravo
