#pragma once

// Helpers the token store's source files share; nothing outside the store sees them.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <tuple>

#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "platform/Bytes.h"
#include "platform/FileSystem.h"
#include "store/PinKey.h"
#include "store/RecordCipher.h"
#include "store/Records.h"

namespace ravo {

void RemoveIfPresent(FileSystem& files, const std::string& path);

void PinDigest(const PinKey& pin, std::uint8_t out[kSha512Size]);

template <typename Record>
void CleanseList(std::list<Record>& list) {
  for (Record& r : list)
    Cleanse(r.data(), r.size());
  list.clear();
}

template <typename Record>
Bytes EncodeList(const std::list<Record>& list, const RecordCipher& cipher) {
  constexpr std::size_t kBlock = EncryptedSize(std::tuple_size_v<Record>);
  Bytes out(4 + list.size() * kBlock);
  WriteInt32(out.data(), static_cast<std::int32_t>(list.size()));
  std::size_t pos = 4;
  for (const Record& r : list) {
    cipher.EncryptRecord(r.data(), r.size(), out.data() + pos);
    pos += kBlock;
  }
  return out;
}

}  // namespace ravo
