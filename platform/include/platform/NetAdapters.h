// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravo {

struct NetAdapter {
  int index = 0;  // the kernel's interface index
  std::string name;
  std::array<std::uint8_t, 6> address{};
  bool loopback = false;
  bool permanentAddress = false;  // burnt-in, not assigned at random at each boot
};

class NetAdapterList {
 public:
  virtual ~NetAdapterList() = default;
  // Nothing when the list cannot be obtained at all.
  virtual std::optional<std::vector<NetAdapter>> List() = 0;
};

}  // namespace ravo
