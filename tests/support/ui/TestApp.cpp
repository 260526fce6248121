// SPDX-License-Identifier: Apache-2.0
#include "TestApp.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/Linux.h"

namespace ravo::testing {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder for the owner alone. On
// failure the constructor throws, so no TestApp can exist without its root.
TempRoot::TempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ravo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The owner's rights on the root are restored first so that a root left without them can still be
// emptied. Errors go into ec, so the destructor never throws.
TempRoot::~TempRoot() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

// Members start in their declared order, so root.Path() and *files are ready before context and
// platform use them.
TestApp::TestApp(Size screen)
    : files(MakeLinuxFileSystem()),
      clock(1'781'000'000'000, 9 * 3600),
      platform{*files, clock, adapters, random, sockets, data},
      ui(screen),
      context{ui, platform, AppPaths{root.Path()},
              "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2"} {
  // This is the one permanent adapter the store sees.
  adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
}

std::unique_ptr<TokenStore> TestApp::MakeStore() {
  return std::make_unique<TokenStore>(*files, adapters, clock, context.paths.StoreDirectory(),
                                      context.paths.IconDirectory());
}

// Each store call reports failure as nonzero. Saving the empty key and service lists leaves their
// files on disk, as after a real registration.
std::unique_ptr<TokenStore> TestApp::RegisteredStore(const std::u16string& pin) {
  auto store = MakeStore();
  if (store->CreateDirectories() != 0)
    throw std::runtime_error("CreateDirectories failed");
  const PinKey key(pin);
  if (store->RegisterPin(key) != 0)
    throw std::runtime_error("RegisterPin failed");
  if (store->SaveKeys(key) != 0 || store->SaveServices(key) != 0) {
    throw std::runtime_error("saving empty lists failed");
  }
  return store;
}

std::string TestApp::StorePath(const char* fileName) const {
  return context.paths.StoreDirectory() + "/" + fileName;
}

}  // namespace ravo::testing
