#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/NetAdapters.h"

namespace ravo {

inline constexpr std::size_t kHwInfoSize = 16;

// The adapter whose address identifies this machine: the lowest-index non-loopback adapter with a
// permanent address, else the lowest-index non-loopback one with a non-zero address.
std::optional<NetAdapter> FirstAdapter(const std::vector<NetAdapter>& adapters);

// The 16 bytes that bind the store to this machine and this store directory.
// 0: computed (and logged); -1: no adapter list or no usable adapter; -2: the directory's status
// cannot be read; -3: the path is neither a directory nor a volume. On failure `out` is untouched.
int HwInfo(FileSystem& files, NetAdapterList& adapters, Clock& clock,
           const std::string& storeDirectory, std::uint8_t out[kHwInfoSize]);

}  // namespace ravo
