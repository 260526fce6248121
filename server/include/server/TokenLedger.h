#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"

namespace ravo::server {

inline constexpr std::size_t kSerialDigits = 12;

struct IssuedToken {
  std::string serial;
  std::string serviceId;
  Bytes seed;  // 64 bytes
  std::array<std::uint8_t, 16> hwInfo{};
  std::int64_t issuedAt = 0;  // Unix seconds
};

// The issued tokens, one file per serial: <data>/tokens/<serial>.token, a few "key=value" lines
// (serial, service, seed and hwinfo in hexadecimal, issued). Files are written whole, synced and
// renamed into place, readable by the owner only.
class TokenLedger {
 public:
  TokenLedger(FileSystem& files, std::string dataDirectory)
      : files_(files), dataDirectory_(std::move(dataDirectory)) {}

  // Creates the data folder and its tokens folder when missing.
  bool Open(std::string* error);

  // Stores a new token under a fresh random serial; nothing when it cannot be written.
  std::optional<std::string> Add(std::string_view serviceId, ByteView seed, ByteView hwInfo,
                                 std::int64_t issuedAt, RandomSource& random);

  // Nothing for an unknown serial, a serial that is not 1 to 19 digits, or a damaged file.
  std::optional<IssuedToken> Find(std::string_view serial);

  std::string PathOf(std::string_view serial) const;

 private:
  FileSystem& files_;
  std::string dataDirectory_;
};

}  // namespace ravo::server
