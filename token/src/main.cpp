// SPDX-License-Identifier: Apache-2.0
// The token program: picks a front end, wires the platform and the screens, and runs the flow.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Resources.h"
#include "app/Texts.h"
#include "crypto/Tls.h"
#include "platform/Codepage.h"
#include "platform/Linux.h"
#include "platform/Paths.h"
#include "platform/ProcessHardening.h"
#include "qtui/QtFrontEnd.h"
#include "textui/TextFrontEnd.h"
#include "token/AppScreens.h"
#include "token/Options.h"
#include "token/Screenshots.h"

#ifndef RAVO_DEFAULT_SERVER_URL
#define RAVO_DEFAULT_SERVER_URL "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2"
#endif
#ifndef RAVO_VERSION
#define RAVO_VERSION "1.0.0"
#endif

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && v[0] != '\0')
      return true;
  }
  return false;
}

// The sockets the exchanges use: https with the system's CAs, or only those of --ca-file. Null,
// after saying why, when the CA file is of no use.
std::unique_ptr<ravo::SocketLayer> MakeSockets(const ravo::ProgramOptions& options) {
  using namespace ravo;
  std::optional<std::string> caPem;
  if (!options.caFile.empty()) {
    // Far beyond any bundle of CA certificates.
    const auto bytes = MakeLinuxFileSystem()->ReadFile(options.caFile, 4 << 20);
    if (!bytes) {
      std::fprintf(stderr, "ravo: --ca-file: cannot read %s\n", options.caFile.c_str());
      return nullptr;
    }
    caPem = std::string(AsText(*bytes));
  }
  std::string error;
  auto sockets = MakeTlsSockets(MakePosixSockets(), caPem, error);
  if (!sockets && options.caFile.empty())
    std::fprintf(stderr, "ravo: %s\n", error.c_str());
  else if (!sockets)
    std::fprintf(stderr, "ravo: --ca-file %s: %s\n", options.caFile.c_str(), error.c_str());
  return sockets;
}

int RunToken(const ravo::ProgramOptions& options, std::unique_ptr<ravo::SocketLayer> sockets,
             ravo::FrontEnd& frontEnd) {
  using namespace ravo;
  const std::string root = options.root.empty() ? DefaultRoot() : options.root;
  if (root.empty()) {
    std::fprintf(stderr,
                 "ravo: no home folder (HOME is unset and the user database names none); give "
                 "--root DIR\n");
    return kExitFailure;
  }
  std::string failedPath;
  if (const std::string reason = PrepareRootFolder(AppPaths{root}, failedPath); !reason.empty()) {
    std::fprintf(stderr, "ravo: cannot use %s: %s\n", failedPath.c_str(), reason.c_str());
    return kExitFailure;
  }
  const std::string lockPath = root + "/.ravo.lock";
  std::string lockError;
  auto lock = InstanceLock::TryAcquire(lockPath, &lockError);
  if (!lock && !lockError.empty()) {
    std::fprintf(stderr, "ravo: cannot lock %s: %s\n", lockPath.c_str(), lockError.c_str());
    return kExitFailure;
  }
  if (!lock) {
    std::fprintf(stderr, "ravo: RAVO is already running with %s\n", root.c_str());
    frontEnd.BringRunningProgramForward(root);
    return kExitFailure;
  }
  frontEnd.ListenForLaterStarts(root);
  auto files = MakeLinuxFileSystem();

  auto clock = MakeSystemClock();
  auto adapters = MakeLinuxNetAdapters();
  auto random = MakeSystemRandom();
  auto data = MakeAlwaysOnDataConnection();
  Platform platform{*files, *clock, *adapters, *random, *sockets, *data};
  AppContext context{frontEnd, platform, AppPaths{root},
                     options.server.empty() ? RAVO_DEFAULT_SERVER_URL : options.server};

  if (!sockets->Startup()) {
    frontEnd.Message(TextId::kStringSocketFailed, MsgButtons::kOk, MsgIcon::kNone);
    return kExitFailure;
  }
  TokenStore store(*files, *adapters, *clock, context.paths.StoreDirectory(),
                   context.paths.IconDirectory());
  AppScreens screens(context);
  CMainFrame frame;
  CRAVOView view(frontEnd, screens, store, options.lockAfter);
  const int status = frontEnd.RunApplication(frame, view);
  sockets->Cleanup();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = ravo::ParseOptions(args, error);
  if (!options) {
    // As GNU tools do: what was wrong and where to read more, not the whole usage.
    std::fprintf(stderr, "ravo: %s\nTry 'ravo --help'.\n", error.c_str());
    return 2;
  }
  // Before the PIN or any key is read. Should it fail, the token runs as it did before: there
  // is no safer way to carry on, and refusing to start would lock the user out of every service.
  if (!options->allowCoreDumps)
    ravo::DenyCoreDumps();
  if (options->help) {
    std::fputs(ravo::UsageText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("ravo %s\n", RAVO_VERSION);
    return 0;
  }

  const ravo::TextTable& texts = ravo::TextsFor(options->language.value_or(ravo::LanguageFromLocale(
      std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"))));
  if (!options->screenshots.empty()) {
    // Pictures need no screen: without a display Qt draws off-screen.
    if (!HasDisplay())
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ravo::QtFrontEnd frontEnd(options->screen, argc, argv, texts);
    return ravo::SaveScreenshots(frontEnd, options->screenshots);
  }

  auto sockets = MakeSockets(*options);
  if (!sockets) {
    // An unusable --ca-file is a bad value like any other.
    if (!options->caFile.empty())
      std::fputs("Try 'ravo --help'.\n", stderr);
    return 2;
  }
  if (options->text || !HasDisplay()) {
    ravo::TextFrontEnd frontEnd(options->screen, 0, stdout, texts);
    return RunToken(*options, std::move(sockets), frontEnd);
  }
  ravo::QtFrontEnd frontEnd(options->screen, argc, argv, texts);
  return RunToken(*options, std::move(sockets), frontEnd);
}
