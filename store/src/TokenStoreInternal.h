#pragma once

// Helpers the token store's source files share; nothing outside the store sees them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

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
void CleanseList(std::vector<Record>& list) {
  for (Record& r : list)
    Cleanse(r.data(), r.size());
  list.clear();
}

// Appends without leaving a copy of the earlier records in freed memory when the vector grows.
template <typename Record>
void AppendRecord(std::vector<Record>& list, const Record& record) {
  if (list.size() == list.capacity()) {
    std::vector<Record> grown;
    grown.reserve(list.empty() ? 8 : list.size() * 2);
    grown.assign(list.begin(), list.end());
    CleanseList(list);
    list.swap(grown);
  }
  list.push_back(record);
}

// Removes the record at `position`, keeping the order; the copy it came from is cleansed.
template <typename Record>
void EraseRecord(std::vector<Record>& list, std::size_t position) {
  std::rotate(list.begin() + static_cast<std::ptrdiff_t>(position),
              list.begin() + static_cast<std::ptrdiff_t>(position) + 1, list.end());
  Cleanse(list.back().data(), list.back().size());
  list.pop_back();
}

template <typename Record>
Bytes EncodeList(const std::vector<Record>& list, const RecordCipher& cipher) {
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
