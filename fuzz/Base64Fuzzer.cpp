// SPDX-License-Identifier: Apache-2.0
// The decoder reads text that arrives from the network; whatever the bytes, it must stay inside
// them, agree with its zero-filling twin, and invert the encoder.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "crypto/Base64.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "base64 fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::optional<Bytes> decoded = Base64Decode(text);
  std::size_t count = 0;
  const std::optional<Bytes> buffer = Base64DecodeBuffer(text, &count);
  Check(decoded.has_value() == buffer.has_value(), "both decoders accept the same texts");
  if (decoded) {
    Check(count == decoded->size(), "same count");
    Check(count * 4 <= size * 3, "no more bytes than the text can carry");
    Check(buffer->size() == size + 1, "buffer is the text length plus one");
    Check(std::equal(decoded->begin(), decoded->end(), buffer->begin()), "same bytes");
    // At most the byte right after the data may keep stray low bits of a non-canonical text.
    Check(std::all_of(buffer->begin() + static_cast<std::ptrdiff_t>(std::min(count + 1, size + 1)),
                      buffer->end(), [](std::uint8_t b) { return b == 0; }),
          "zero after the data");
  }

  const std::string encoded = Base64Encode(ByteView(data, size));
  Check(encoded.size() == (size + 2) / 3 * 4, "encoded length");
  const std::optional<Bytes> back = Base64Decode(encoded);
  Check(back.has_value() && std::equal(back->begin(), back->end(), data, data + size) &&
            back->size() == size,
        "decode(encode(x)) == x");
  return 0;
}
