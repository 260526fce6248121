// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FakeRandom.h"
#include "FixedClock.h"
#include "ScriptedSockets.h"
#include "ScriptedUi.h"
#include "TestApp.h"
#include "app/AppContext.h"
#include "platform/Bytes.h"
#include "store/PinKey.h"
#include "store/TokenStore.h"

namespace ravo::testing {

// The same machine as TestApp but on an in-memory disk whose faults can be switched on: a
// read-only file stays read-only even for root.
struct FakeDiskApp {
  static constexpr char kRoot[] = "/data/ravo";

  // The clock is fixed at the given Unix milliseconds with a +9 hour offset. Members are
  // initialized in declaration order, so platform and context, which are built from the members
  // before them, depend on that order staying as declared.
  explicit FakeDiskApp(Size screen = Size{240, 320})
      : clock(1'781'000'000'000, 9 * 3600),
        platform{files, clock, adapters, random, sockets, data},
        ui(screen),
        context{ui, platform, AppPaths{kRoot}, "http://127.0.0.1:8080/RAVO/KeyExchangeServletV2"} {
    // The parent folder exists so the store can create its own folders beneath the root.
    files.AddDirectory("/data");
    // One adapter with a fixed address, which the store is constructed over.
    adapters.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  }

  std::unique_ptr<TokenStore> MakeStore() {
    return std::make_unique<TokenStore>(files, adapters, clock, context.paths.StoreDirectory(),
                                        context.paths.IconDirectory());
  }
  // Builds the folders, the PIN, and empty key and service files, in that order. Any nonzero
  // result throws, so a test never starts on a half-made store.
  std::unique_ptr<TokenStore> RegisteredStore(const std::u16string& pin) {
    auto store = MakeStore();
    const PinKey key(pin);
    if (store->CreateDirectories() != 0 || store->RegisterPin(key) != 0 ||
        store->SaveKeys(key) != 0 || store->SaveServices(key) != 0) {
      throw std::runtime_error("could not set up a registered store");
    }
    return store;
  }
  // Store files sit directly under the store directory joined with '/'.
  std::string StorePath(const char* name) const {
    return context.paths.StoreDirectory() + "/" + name;
  }
  std::optional<Bytes> Read(const char* name) const { return files.Contents(StorePath(name)); }

  FakeFileSystem files;
  FixedClock clock;
  FakeNetAdapters adapters;
  FakeRandom random;
  ScriptedSockets sockets;
  FakeDataConnection data;
  Platform platform;
  ScriptedUi ui;
  AppContext context;
};

// A store file of a TestApp, read straight from the disk.
inline std::optional<Bytes> ReadStoreFile(const TestApp& app, const char* name) {
  std::ifstream in(app.StorePath(name), std::ios::binary);
  if (!in)
    return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The failure count as the authentication file holds it: little-endian at byte 68.
inline std::int32_t CountInAuthBytes(const Bytes& auth) {
  // Needs 72 bytes, because the count occupies bytes 68 to 71.
  if (auth.size() < 72)
    throw std::runtime_error("authentication file too short to hold a count");
  // The bytes are assembled unsigned and then cast, so a top byte with bit 0x80 gives a negative
  // count. For example, bytes 00 01 00 00 read as 256.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(auth[68]) | static_cast<std::uint32_t>(auth[69]) << 8 |
      static_cast<std::uint32_t>(auth[70]) << 16 | static_cast<std::uint32_t>(auth[71]) << 24);
}

// Writes the count low byte first, so 9 becomes 09 00 00 00. There is no size check: the caller
// must pass at least 72 bytes.
inline void PutCountInAuthBytes(Bytes& auth, std::int32_t count) {
  const auto u = static_cast<std::uint32_t>(count);
  for (int i = 0; i < 4; ++i)
    auth[68 + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace ravo::testing
