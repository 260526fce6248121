// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

#include "platform/Bytes.h"

namespace ravo {

// Clears a secret so that the compiler cannot drop the write.
void Cleanse(void* data, std::size_t size);
inline void Cleanse(Bytes& bytes) {
  Cleanse(bytes.data(), bytes.size());
}
inline void Cleanse(std::string& text) {
  Cleanse(text.data(), text.size());
}
inline void Cleanse(std::u16string& text) {
  Cleanse(text.data(), text.size() * sizeof(char16_t));
}

// Constant-time comparison for digests.
bool DigestEqual(const void* a, const void* b, std::size_t size);

// Holds a secret and clears it when it goes away.
template <typename T>
class Wiped {
 public:
  Wiped() = default;
  explicit Wiped(T value) : value_(std::move(value)) {}
  ~Wiped() { Cleanse(value_); }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
};

}  // namespace ravo
