// SPDX-License-Identifier: Apache-2.0
#pragma once

// Helpers the token store's source files share; nothing outside the store sees them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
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

// The key and service files: a 4-byte count, then one encrypted block per record.
inline constexpr std::size_t kListCountBytes = 4;

template <typename Record>
inline constexpr std::size_t kBlockSizeOf = EncryptedSize(std::tuple_size_v<Record>);

template <typename Record>
Bytes EncodeList(const std::vector<Record>& list, const RecordCipher& cipher) {
  constexpr std::size_t kBlock = kBlockSizeOf<Record>;
  Bytes out(kListCountBytes + list.size() * kBlock);
  WriteInt32(out.data(), static_cast<std::int32_t>(list.size()));
  std::size_t pos = kListCountBytes;
  for (const Record& r : list) {
    cipher.EncryptRecord(r.data(), r.size(), out.data() + pos);
    pos += kBlock;
  }
  return out;
}

template <typename Record>
bool BlockIntact(ByteView block) {
  if constexpr (std::is_same_v<Record, KeyRecord>)
    return KeyBlockIntact(block);
  else
    return ServiceBlockIntact(block);
}

// Appends the record in the block at `at` to `list`; false, with `list` as it was, when the block
// does not decrypt to one. The record is copied once, straight into the list.
template <typename Record>
bool AppendDecodedBlock(const RecordCipher& cipher, const std::uint8_t* at,
                        std::vector<Record>& list) {
  constexpr std::size_t kBlock = kBlockSizeOf<Record>;
  std::uint8_t plain[kBlock];
  cipher.DecryptRecord(at, kBlock, plain);
  const bool intact = BlockIntact<Record>(ByteView(plain, kBlock));
  if (intact) {
    list.emplace_back();
    std::memcpy(list.back().data(), plain, list.back().size());
  }
  Cleanse(plain, sizeof plain);
  return intact;
}

// Every whole block after the count that decrypts to a record, whatever the count says.
template <typename Record>
std::vector<Record> IntactRecords(const RecordCipher& cipher, ByteView file) {
  constexpr std::size_t kBlock = kBlockSizeOf<Record>;
  std::vector<Record> records;
  records.reserve(file.size() / kBlock);
  for (std::size_t at = kListCountBytes; file.size() >= kBlock && at <= file.size() - kBlock;
       at += kBlock) {
    AppendDecodedBlock(cipher, file.data() + at, records);
  }
  return records;
}

}  // namespace ravo
