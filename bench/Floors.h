// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the library alone takes for the work a figure measures: the floor each figure is compared
// with. Only this file's source includes OpenSSL (the benchmarks are not part of the product).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ravo::bench {

// One EVP SHA-512 over `size` bytes.
void Sha512Floor(const std::uint8_t* data, std::size_t size, std::uint8_t out[64]);

// EVP AES-128-CBC with a key set once, one operation per record from the record's IV.
class CbcFloor {
 public:
  CbcFloor(const std::uint8_t key[16], bool encrypt);
  ~CbcFloor();
  CbcFloor(const CbcFloor&) = delete;
  CbcFloor& operator=(const CbcFloor&) = delete;

  // `size` whole blocks.
  void Record(const std::uint8_t* in, std::uint8_t* out, std::size_t size,
              const std::uint8_t iv[16]) const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The first 16 bytes of the SHA-1 of `text`: the records' IV.
void Sha1Iv(const std::string& text, std::uint8_t iv[16]);

// The whole file, or false.
bool ReadWhole(const std::string& path, std::string& out);
// Writes `path`.tmp, syncs it and renames it over `path`.
bool WriteSyncRename(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace ravo::bench
