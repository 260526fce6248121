// SPDX-License-Identifier: Apache-2.0
// The Qt front end showing the main list of a store made by ravo_bench_makestore, for a peak
// memory run: ravo_bench_qtlist --root DIR [--millis M] [--picture DIR]
// The PIN check is passed with the benchmark PIN (the window cannot be typed into off-screen);
// the list is shown and drawn, and the program ends M milliseconds later (default 1500).
// With --picture DIR the list is drawn once into DIR/COtpListDlg.png instead, to see it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchStore.h"
#include "app/MainView.h"
#include "otp/OtpListDlg.h"
#include "platform/Linux.h"
#include "platform/Platform.h"
#include "qtui/QtFrontEnd.h"

namespace ravo {
namespace {

constexpr int kQuitTimer = 9001;

// The list, ended by a timer once it has been drawn.
class TimedList : public COtpListDlg {
 public:
  TimedList(AppContext& ctx, TokenStore& store, int millis)
      : COtpListDlg(ctx, store, bench::kPinText), ui_(ctx.ui), millis_(millis) {}

  void OnInit() override {
    COtpListDlg::OnInit();
    Window().SetTimer(kQuitTimer, millis_);
  }
  void OnTimer(int id) override {
    if (id == kQuitTimer)
      ui_.EndProgram(0);
  }

 private:
  Ui& ui_;
  int millis_;
};

class ListView : public MainViewWindow {
 public:
  ListView(Ui& ui, TimedList& list) : ui_(ui), list_(list) {}
  void OnInitialUpdate() override {
    ui_.RunModal(list_);
    ui_.EndProgram(0);
  }
  void OnPaint(PaintTarget&) override {}
  void OnMinimized() override {}

 private:
  Ui& ui_;
  TimedList& list_;
};

}  // namespace
}  // namespace ravo

int main(int argc, char** argv) {
  std::string root;
  int millis = 1500;
  std::string picture;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--root")
      root = argv[i + 1];
    else if (arg == "--millis")
      millis = std::atoi(argv[i + 1]);
    else if (arg == "--picture")
      picture = argv[i + 1];
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: ravo_bench_qtlist --root DIR [--millis M] [--picture DIR]\n");
    return 2;
  }
  using namespace ravo;
  int qtArgc = 1;
  QtFrontEnd frontEnd(Size{240, 320}, qtArgc, argv, KoreanTexts());
  auto files = MakeLinuxFileSystem();
  auto clock = MakeSystemClock();
  auto adapters = MakeLinuxNetAdapters();
  auto random = MakeSystemRandom();
  auto sockets = MakePosixSockets();
  auto data = MakeAlwaysOnDataConnection();
  Platform platform{*files, *clock, *adapters, *random, *sockets, *data};
  AppContext context{frontEnd, platform, AppPaths{root}, ""};
  TokenStore store(*files, *adapters, *clock, context.paths.StoreDirectory(),
                   context.paths.IconDirectory());
  const PinKey pin(std::string_view(bench::kPinDigits));
  if (store.LoadAuth() != 0 || store.LoadKeys(pin) != 0 || store.LoadServices(pin) != 0) {
    std::fprintf(stderr, "ravo_bench_qtlist: no benchmark store under %s\n", root.c_str());
    return 1;
  }
  if (!picture.empty())
    frontEnd.CaptureScreensTo(picture);
  TimedList list(context, store, millis);
  CMainFrame frame;
  ListView view(frontEnd, list);
  return frontEnd.RunApplication(frame, view);
}
