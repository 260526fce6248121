#pragma once

// Helpers the token store's source files share; nothing outside the store sees them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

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

// The key and service files: a 4-byte count, then one encrypted block per record.
inline constexpr std::size_t kListCountBytes = 4;

template <typename Record>
inline constexpr std::size_t kBlockSizeOf = EncryptedSize(std::tuple_size_v<Record>);

template <typename Record>
Bytes EncodeList(const std::list<Record>& list, const RecordCipher& cipher) {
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

// The record in the block at `at`, or nothing when it does not decrypt to one.
template <typename Record>
std::optional<Record> DecodeBlock(const RecordCipher& cipher, const std::uint8_t* at) {
  constexpr std::size_t kBlock = kBlockSizeOf<Record>;
  std::uint8_t plain[kBlock];
  cipher.DecryptRecord(at, kBlock, plain);
  std::optional<Record> record;
  if (BlockIntact<Record>(ByteView(plain, kBlock))) {
    record.emplace();
    std::memcpy(record->data(), plain, record->size());
  }
  Cleanse(plain, sizeof plain);
  return record;
}

// Every whole block after the count that decrypts to a record, whatever the count says.
template <typename Record>
std::list<Record> IntactRecords(const RecordCipher& cipher, ByteView file) {
  constexpr std::size_t kBlock = kBlockSizeOf<Record>;
  std::list<Record> records;
  for (std::size_t at = kListCountBytes; file.size() >= kBlock && at <= file.size() - kBlock;
       at += kBlock) {
    if (auto record = DecodeBlock<Record>(cipher, file.data() + at)) {
      records.push_back(*record);
      Cleanse(record->data(), record->size());
    }
  }
  return records;
}

}  // namespace ravo
