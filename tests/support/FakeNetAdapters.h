// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/NetAdapters.h"

namespace ravo {

// A fixed adapter list; `Unavailable()` makes the list impossible to obtain.
class FakeNetAdapters : public NetAdapterList {
 public:
  // Starts with an empty list rather than none, so List() succeeds with zero adapters until
  // Unavailable() is called.
  FakeNetAdapters() : adapters_(std::vector<NetAdapter>{}) {}

  // Every call is counted, including those made while the list is unavailable.
  std::optional<std::vector<NetAdapter>> List() override {
    ++calls_;
    return adapters_;
  }

  FakeNetAdapters& Add(int index, std::string name, std::array<std::uint8_t, 6> address,
                       bool permanent = true, bool loopback = false) {
    // Adding after Unavailable() makes the list obtainable again, holding only the adapters added
    // from then on.
    if (!adapters_)
      adapters_.emplace();
    NetAdapter a;
    a.index = index;
    a.name = std::move(name);
    a.address = address;
    a.permanentAddress = permanent;
    a.loopback = loopback;
    adapters_->push_back(a);
    // Returns the fake so that several adds can be chained in one expression.
    return *this;
  }
  void Clear() { adapters_.emplace(); }
  void Unavailable() { adapters_.reset(); }
  int Calls() const { return calls_; }

 private:
  std::optional<std::vector<NetAdapter>> adapters_;
  int calls_ = 0;
};

}  // namespace ravo
