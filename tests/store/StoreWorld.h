// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FakeFileSystem.h"
#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "store/TokenStore.h"

namespace ravo::test {

inline Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes FromHex(std::string_view hex) {
  auto nibble = [](char c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

// The service codes of the list in memory, in list order.
inline std::vector<std::string> ServiceCodes(TokenStore& store) {
  std::vector<std::string> codes;
  ServiceRecord s{};
  for (int i = 0; store.ServiceAt(i, s) == 0; ++i)
    codes.push_back(ServiceCodeOf(s));
  return codes;
}

// One machine as the store sees it: an in-memory disk, an adapter list and a clock. Stores made
// here share the disk, as the PIN screens' stores and the main store do.
struct StoreWorld {
  static constexpr char kRoot[] = "/home/user/.local/share/ravo";
  static constexpr std::int64_t kCreated = 1'700'000'000;

  FakeFileSystem files;
  FakeNetAdapters adapters;
  FixedClock clock{1'765'000'000'000};

  StoreWorld() {
    adapters.Add(1, "lo", {0, 0, 0, 0, 0, 0}, true, true)
        .Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    files.AddDirectory("/home/user");
  }

  static std::string StoreDir() { return std::string(kRoot) + "/res"; }
  static std::string IconDir() { return std::string(kRoot) + "/ico"; }

  std::unique_ptr<TokenStore> Make() {
    return std::make_unique<TokenStore>(files, adapters, clock, StoreDir(), IconDir());
  }

  // The directories as the first start leaves them, with a known creation time.
  void CreateDirectories() {
    Make()->CreateDirectories();
    files.SetBirthTime(StoreDir(), kCreated);
  }
};

}  // namespace ravo::test
