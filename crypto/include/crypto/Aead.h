// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Random.h"

namespace ravo {

// AES-256-GCM for secrets kept at rest. A sealed value is nonce (12 bytes), ciphertext and tag
// (16 bytes); `context` is authenticated but not stored, so a value sealed for one record does
// not open as another's.
inline constexpr std::size_t kAeadKeySize = 32;
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kAeadTagSize = 16;

// Nothing only when the key is not kAeadKeySize bytes or the library fails.
std::optional<Bytes> AeadSeal(ByteView key, ByteView plaintext, std::string_view context,
                              RandomSource& random);

// Nothing when the value was changed, sealed under another key or for another context.
std::optional<Bytes> AeadOpen(ByteView key, ByteView sealed, std::string_view context);

}  // namespace ravo
