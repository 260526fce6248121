// SPDX-License-Identifier: Apache-2.0
#include "crypto/Secure.h"

#include <openssl/crypto.h>

namespace ravo {

void Cleanse(void* data, std::size_t size) {
  // Null or empty ranges are skipped; others are overwritten in a way the compiler cannot drop.
  if (data != nullptr && size > 0)
    OPENSSL_cleanse(data, size);
}

// CRYPTO_memcmp takes the same time wherever the bytes differ.
bool DigestEqual(const void* a, const void* b, std::size_t size) {
  return CRYPTO_memcmp(a, b, size) == 0;
}

}  // namespace ravo
