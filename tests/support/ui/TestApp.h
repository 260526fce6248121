// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include "FakeNetAdapters.h"
#include "FakeRandom.h"
#include "FixedClock.h"
#include "ScriptedSockets.h"
#include "ScriptedUi.h"
#include "app/AppContext.h"
#include "platform/FileSystem.h"
#include "store/TokenStore.h"

namespace ravo::testing {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Everything a screen test needs: a scripted front end, a real store in a temporary root, a fixed
// clock, one permanent network adapter and scripted sockets.
struct TestApp {
  explicit TestApp(Size screen = Size{240, 320});

  // A store over this app's files, as a screen would make one.
  std::unique_ptr<TokenStore> MakeStore();
  // Registers `pin` in a new store (directories, authentication file) and returns it loaded.
  std::unique_ptr<TokenStore> RegisteredStore(const std::u16string& pin);
  std::string StorePath(const char* fileName) const;

  TempRoot root;
  std::unique_ptr<FileSystem> files;
  FixedClock clock;
  FakeNetAdapters adapters;
  FakeRandom random;
  ScriptedSockets sockets;
  FakeDataConnection data;
  Platform platform;
  ScriptedUi ui;
  AppContext context;
};

}  // namespace ravo::testing
