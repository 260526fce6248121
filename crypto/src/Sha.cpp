// SPDX-License-Identifier: Apache-2.0
#include "crypto/Sha.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace ravo {
namespace {

// Writes the whole digest of md into out, which must hold its size: 20 bytes for SHA-1, 64 for
// SHA-512.
void Digest(const EVP_MD* md, const void* data, std::size_t size, std::uint8_t* out) {
  unsigned int written = 0;
  // EVP_Digest only fails on allocation failure; a digest that silently stays unwritten would
  // be worse than stopping.
  if (EVP_Digest(data, size, out, &written, md, nullptr) != 1)
    std::abort();
}

}  // namespace

void Sha1Digest(const void* data, std::size_t size, std::uint8_t out[kSha1Size]) {
  Digest(EVP_sha1(), data, size, out);
}

void Sha512Digest(const void* data, std::size_t size, std::uint8_t out[kSha512Size]) {
  Digest(EVP_sha512(), data, size, out);
}

struct Sha1::State {
  // The context is made as the State is built; the constructor checks it for null before any use.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha1::Sha1() : state_(std::make_unique<State>()) {
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha1(), nullptr) != 1) {
    std::abort();
  }
}

Sha1::~Sha1() = default;

// Any failure aborts, so no caller ever goes on with a half-updated hash.
void Sha1::Update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(state_->ctx, data, size) != 1)
    std::abort();
}

// After the 20-byte digest is written the context is started again, so the same object hashes a
// new message next, as XorMgf1 relies on.
void Sha1::Final(std::uint8_t out[kSha1Size]) {
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(state_->ctx, out, &written) != 1 ||
      EVP_DigestInit_ex(state_->ctx, EVP_sha1(), nullptr) != 1) {
    std::abort();
  }
}

}  // namespace ravo
