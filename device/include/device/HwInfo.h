// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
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

// Created beside the store files together with the store directory and never written again. On
// a file system that keeps no birth times its modification time stands in for the directory's
// creation time: the directory's own modification time moves with every store write.
inline constexpr char kCreationMarkerName[] = "RAVODIR.RVK";

// The adapter whose address identifies this machine: the lowest-index non-loopback adapter with a
// permanent, non-zero address, else the lowest-index non-loopback one with a non-zero address.
std::optional<NetAdapter> FirstAdapter(const std::vector<NetAdapter>& adapters);

// The text that is hashed: label, adapter address ("00-1A-2B-3C-4D-5E"), and the creation time
// as the handset's local time (UTC+9, whatever the machine's zone) in "%Y%m%d%H%M%S".
std::string HwInfoText(const std::array<std::uint8_t, 6>& address,
                       std::int64_t creationUnixSeconds);

// The 16 bytes taken from the SHA-512 digest of `text` at the offset its last two bytes give.
void HwInfoFromText(const std::string& text, std::uint8_t out[kHwInfoSize]);

// The 16 bytes that bind the store to this machine and this store directory.
// 0: computed (and logged); -1: no adapter list or no usable adapter; -2: the directory's status
// cannot be read, or it has no birth time and its creation marker is missing; -3: the path is
// neither a directory nor a volume. On failure `out` is untouched.
int HwInfo(FileSystem& files, NetAdapterList& adapters, Clock& clock,
           const std::string& storeDirectory, std::uint8_t out[kHwInfoSize]);

}  // namespace ravo
