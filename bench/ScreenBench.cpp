// SPDX-License-Identifier: Apache-2.0
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchStore.h"
#include "Floors.h"
#include "ScriptedUi.h"
#include "TestApp.h"
#include "otp/OtpListDlg.h"
#include "otp/OtpViewDlg.h"
#include "pin/ChkPinDlg.h"
#include "platform/Codepage.h"
#include "platform/Linux.h"

namespace ravo {
namespace {

using testing::ScriptedWindow;

// A front end that answers every message box with OK and ends every screen opened from the one
// measured at once, so that a figure holds only the measured screen's own work.
class AnsweringUi : public Ui {
 public:
  const TextTable& Texts() const override { return KoreanTexts(); }
  DialogResult RunModal(Screen&) override { return DialogResult::kOk; }
  MsgResult MessageBox(std::u16string_view, MsgButtons, MsgIcon) override { return MsgResult::kOk; }
  Size ScreenSize() const override { return Size{240, 320}; }
  [[noreturn]] void EndProgram(int) override { throw std::logic_error("program ended"); }
};

// A registered store of N services with a logo each, on the real disk; the screens see the
// machine's own network adapters.
struct World {
  explicit World(int count) : store(app.RegisteredStore(bench::kPinText)) {
    ok = bench::MakeStore(*app.files, *store, PinKey(bench::kPinText), count, true) &&
         store->LoadAuth() == 0 && store->LoadKeys(PinKey(bench::kPinText)) == 0 &&
         store->LoadServices(PinKey(bench::kPinText)) == 0;
  }

  testing::TestApp app;
  AnsweringUi ui;
  // The machine's own adapter list: the password screen's hardware value walks it.
  std::unique_ptr<NetAdapterList> adapters = MakeLinuxNetAdapters();
  Platform platform{*app.files, app.clock, *adapters, app.random, app.sockets, app.data};
  AppContext context{ui, platform, app.context.paths, app.context.serverUrl};
  std::unique_ptr<TokenStore> store;
  bool ok = false;
};

// The world of N = state.range(0) services, or nothing (and the benchmark skipped).
std::unique_ptr<World> MakeWorld(benchmark::State& state) {
  auto world = std::make_unique<World>(static_cast<int>(state.range(0)));
  if (!world->ok) {
    state.SkipWithError("store");
    return nullptr;
  }
  return world;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {10, 100, 1000, 5000})
    b->Arg(n);
}

// The list screen filling itself from a loaded store of N services (names, positions, logos as
// the front end asks for them: here none, as the terminal never draws one).
void BM_ListFill(benchmark::State& state) {
  const auto made = MakeWorld(state);
  if (!made)
    return;
  World& world = *made;
  for (auto _ : state) {
    COtpListDlg list(world.context, *world.store, bench::kPinText);
    ScriptedWindow window(list);
    list.Attach(&window);
    list.OnInit();
    benchmark::DoNotOptimize(window.FindList(kListTokens));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFill)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// From the PIN typed into the PIN check to the list filled: the check (its own store reads the
// authentication file), the main store's load, the list's fill.
void BM_PinToList(benchmark::State& state) {
  const auto made = MakeWorld(state);
  if (!made)
    return;
  World& world = *made;
  for (auto _ : state) {
    CChkPinDlg check(world.context);
    ScriptedWindow checkWindow(check);
    check.Attach(&checkWindow);
    check.OnInit();
    checkWindow.Type(kChkPinField, bench::kPinText);
    check.OnOk();
    if (!checkWindow.Ended() || checkWindow.Result() != DialogResult::kOk) {
      state.SkipWithError("PIN check");
      break;
    }
    auto store = world.app.MakeStore();
    const PinKey pin(check.ResultPin());
    store->LoadAuth();
    store->LoadKeys(pin);
    store->LoadServices(pin);
    COtpListDlg list(world.context, *store, check.ResultPin());
    ScriptedWindow window(list);
    list.Attach(&window);
    list.OnInit();
    if (store->KeyCount() != state.range(0)) {
      state.SkipWithError("load");
      break;
    }
  }
}
BENCHMARK(BM_PinToList)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// Back on the list from a password screen that changed nothing (the screen itself is not run).
void BM_ReturnFromPassword(benchmark::State& state) {
  const auto made = MakeWorld(state);
  if (!made)
    return;
  World& world = *made;
  COtpListDlg list(world.context, *world.store, bench::kPinText);
  ScriptedWindow window(list);
  list.Attach(&window);
  list.OnInit();
  const std::u16string code = WideFromCp949(bench::CodeOf(static_cast<int>(state.range(0)) / 2));
  for (auto _ : state)
    list.OpenOtpScreen(code);
}
BENCHMARK(BM_ReturnFromPassword)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// One refresh of an open password screen (here through the help-desk box, which refreshes when
// it closes) with N services stored.
void BM_PasswordRefresh(benchmark::State& state) {
  const auto made = MakeWorld(state);
  if (!made)
    return;
  World& world = *made;
  const std::u16string code = WideFromCp949(bench::CodeOf(static_cast<int>(state.range(0)) / 2));
  COtpViewDlg view(world.context, *world.store, code);
  ScriptedWindow window(view);
  view.Attach(&window);
  view.OnInit();
  for (auto _ : state) {
    view.OnCommand(kCmdHelpDesk);
    benchmark::DoNotOptimize(view.OtpText());
  }
}
BENCHMARK(BM_PasswordRefresh)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The floor of a password: one EVP SHA-512 over its 150-byte message.
void BM_PasswordFloor(benchmark::State& state) {
  std::array<std::uint8_t, 150> input{};
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<std::uint8_t>(i * 13 + 5);
  std::uint8_t digest[64];
  for (auto _ : state) {
    bench::Sha512Floor(input.data(), input.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_PasswordFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ravo
