#pragma once

// How the key and service files hold their records: a 4-byte count, then one encrypted block per
// record. Shared by the store's loads and its salvage of damaged files.

#include <cstring>
#include <list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "crypto/Secure.h"
#include "store/RecordCipher.h"
#include "store/Records.h"

namespace ravo {

inline constexpr std::size_t kListCountBytes = 4;

template <typename Record>
inline constexpr std::size_t kBlockSizeOf = EncryptedSize(std::tuple_size_v<Record>);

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
