// SPDX-License-Identifier: Apache-2.0
#include "crypto/Random.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdlib>

#include "crypto/Base64.h"
#include "crypto/Secure.h"

namespace ravo {

// Always reports 1; a source that cannot fill the buffer must deal with that inside Fill, as
// OpenSslRandom does by aborting.
int RandomBytes(RandomSource& source, std::uint8_t* out, std::size_t count) {
  source.Fill(out, count);
  return 1;
}

// 20 random bytes give 28 Base64 characters ending in one '='; the raw bytes are wiped once
// encoded.
std::string NonceText(RandomSource& source) {
  std::uint8_t nonce[20];
  RandomBytes(source, nonce, sizeof nonce);
  std::string text = Base64Encode(ByteView(nonce, sizeof nonce));
  Cleanse(nonce, sizeof nonce);
  return text;
}

namespace {

class OpenSslRandom : public RandomSource {
 public:
  void Fill(std::uint8_t* out, std::size_t count) override {
    // RAND_bytes takes an int; large requests go in pieces.
    while (count > 0) {
      // A piece is at most INT_MAX bytes, so a request of INT_MAX + 10 bytes takes two library
      // calls.
      const int piece = count > INT_MAX ? INT_MAX : static_cast<int>(count);
      if (RAND_bytes(out, piece) != 1)
        std::abort();
      out += piece;
      count -= static_cast<std::size_t>(piece);
    }
  }
};

}  // namespace

std::unique_ptr<RandomSource> MakeOpenSslRandom() {
  return std::make_unique<OpenSslRandom>();
}

TickSeededRandom::TickSeededRandom(std::function<std::uint32_t()> tickCount)
    : tickCount_(std::move(tickCount)) {}

void TickSeededRandom::Fill(std::uint8_t* out, std::size_t count) {
  // The C runtime's classic linear congruential generator, reseeded at every call.
  std::uint32_t state = tickCount_();
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 214013u + 2531011u;
    // Each byte is bits 16 to 23 of the state; two calls that read the same tick count produce the
    // same bytes.
    out[i] = static_cast<std::uint8_t>((state >> 16) & 0x7FFF);
  }
}

}  // namespace ravo
