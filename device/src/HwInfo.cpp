// SPDX-License-Identifier: Apache-2.0
#include "device/HwInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "device/DiagLog.h"

namespace ravo {
namespace {

constexpr char kLabel[] = "Zudivuvud NEVA HWINFO Create";

// True only when all six bytes are zero; such an address counts as no address, so adapters
// reporting it are never chosen.
bool IsZero(const std::array<std::uint8_t, 6>& address) {
  for (const std::uint8_t b : address) {
    if (b != 0)
      return false;
  }
  return true;
}

// Skips loopback adapters, zero addresses and, when needPermanent is set, adapters without a
// permanent address; among the rest the smallest index wins, and the strict comparison keeps the
// first of equal indices. The pointer refers into `adapters`, and is nullptr when nothing
// qualifies.
const NetAdapter* LowestIndex(const std::vector<NetAdapter>& adapters, bool needPermanent) {
  const NetAdapter* best = nullptr;
  for (const NetAdapter& a : adapters) {
    if (a.loopback || IsZero(a.address) || (needPermanent && !a.permanentAddress))
      continue;
    if (best == nullptr || a.index < best->index)
      best = &a;
  }
  return best;
}

}  // namespace

std::optional<NetAdapter> FirstAdapter(const std::vector<NetAdapter>& adapters) {
  // Virtual interfaces draw a new random address at every boot; binding to one would wipe the
  // store after the next restart.
  const NetAdapter* a = LowestIndex(adapters, true);
  // Adapters without a permanent address are considered only when no permanent one qualifies.
  if (a == nullptr)
    a = LowestIndex(adapters, false);
  if (a == nullptr)
    return std::nullopt;
  return *a;
}

std::string HwInfoText(const std::array<std::uint8_t, 6>& address,
                       std::int64_t creationUnixSeconds) {
  const CivilTime t = HandsetTimeOf(creationUnixSeconds);
  char text[100];
  // Label, then the address as upper-case hex pairs joined by hyphens (00-1A-2B-3C-4D-5E), then
  // the creation time as fourteen digits (year, month, day, hour, minute, second) with no
  // separators.
  const int n =
      std::snprintf(text, sizeof text, "%s%02X-%02X-%02X-%02X-%02X-%02X%04d%02d%02d%02d%02d%02d",
                    kLabel, address[0], address[1], address[2], address[3], address[4], address[5],
                    t.year, t.month, t.day, t.hour, t.minute, t.second);
  // snprintf returns the length it wanted, which may exceed the buffer, so the length is capped at
  // what was actually written; a negative result gives an empty string.
  return std::string(
      text, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1) : 0);
}

void HwInfoFromText(const std::string& text, std::uint8_t out[kHwInfoSize]) {
  std::uint8_t digest[kSha512Size];
  Sha512Digest(text.data(), text.size(), digest);
  // The last two digest bytes choose where the output is copied from, in the range 0 to 46: bytes
  // 0x25 and 0xF3 give 5 + 3 = 8.
  const std::size_t offset = (digest[62] & 0x1F) + (digest[63] & 0x0F);
  std::memcpy(out, digest + offset, kHwInfoSize);
  Cleanse(digest, sizeof digest);
}

// 0 on success; -1 when adapters cannot be listed or none is usable; -2 when the store directory
// or its creation marker cannot be examined; -3 when the store path is neither a directory nor a
// volume.
int HwInfo(FileSystem& files, NetAdapterList& adapters, Clock& clock,
           const std::string& storeDirectory, std::uint8_t out[kHwInfoSize]) {
  const auto list = adapters.List();
  if (!list)
    return -1;
  const auto adapter = FirstAdapter(*list);
  if (!adapter)
    return -1;

  const auto status = files.Status(storeDirectory);
  if (!status)
    return -2;
  if (!status->isDirectory && !status->isVolume)
    return -3;
  std::int64_t created = 0;
  // The directory's birth time is used when the file system reports one; otherwise the creation
  // marker's modification time stands in.
  if (status->birthTime) {
    created = *status->birthTime;
  } else {
    const auto marker = files.Status(storeDirectory + "/" + kCreationMarkerName);
    if (!marker)
      return -2;
    created = marker->modifyTime;
  }

  std::string text = HwInfoText(adapter->address, created);
  std::uint8_t value[kHwInfoSize];
  HwInfoFromText(text, value);
  Cleanse(text);
  // The result is copied to `out` and written to the diagnostic log before the local copy is
  // wiped.
  std::memcpy(out, value, kHwInfoSize);
  DiagLogWrite(files, clock, storeDirectory, "HwInfo", ByteView(value, kHwInfoSize));
  Cleanse(value, sizeof value);
  return 0;
}

}  // namespace ravo
