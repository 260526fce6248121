// SPDX-License-Identifier: Apache-2.0
#include "store/TokenStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "TokenStoreInternal.h"

namespace ravo {
namespace {

std::string_view CodeOf(const std::uint8_t* record) {
  return AsText(ByteView(record, FieldTextLength(ByteView(record, kServiceCodeField))));
}

// The position of the first record with the code, or the list's size when none has it. The code
// is cut at its terminator once, not per record: a password screen looks its service up at every
// refresh.
template <typename Record>
std::size_t PositionOf(const std::vector<Record>& list, std::string_view code) {
  code = code.substr(0, code.find('\0'));
  if (code.size() > kServiceCodeField)
    return list.size();
  // A field without a terminator (a damaged record) holds a code of the field's whole width.
  const bool whole = code.size() == kServiceCodeField;
  const auto matches = [&](const std::uint8_t* record) {
    return (code.empty() || std::memcmp(record, code.data(), code.size()) == 0) &&
           (whole || record[code.size()] == 0);
  };
  std::size_t i = 0;
  while (i < list.size() && !matches(list[i].data()))
    ++i;
  return i;
}

// The codes of a list, sorted once so that each membership test is a binary search.
template <typename Record>
std::vector<std::string_view> SortedCodes(const std::vector<Record>& list) {
  std::vector<std::string_view> codes;
  codes.reserve(list.size());
  for (const Record& r : list)
    codes.push_back(CodeOf(r.data()));
  std::sort(codes.begin(), codes.end());
  return codes;
}

template <typename Record>
std::vector<bool> ListedIn(const std::vector<Record>& list,
                           const std::vector<std::string_view>& codes) {
  std::vector<bool> listed(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    listed[i] = std::binary_search(codes.begin(), codes.end(), CodeOf(list[i].data()));
  return listed;
}

// Keeps the records marked, in order; the copies left behind are cleansed.
template <typename Record>
void KeepMarked(std::vector<Record>& list, const std::vector<bool>& keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!keep[i])
      continue;
    if (kept != i)
      list[kept] = list[i];
    ++kept;
  }
  for (std::size_t i = kept; i < list.size(); ++i)
    Cleanse(list[i].data(), list[i].size());
  list.resize(kept);
}

}  // namespace

template <typename Record>
int TokenStore::ReadList(const PinKey& pin, const std::string& path, std::vector<Record>& fresh) {
  constexpr std::size_t kBlock = kBlockSizeOf<Record>;
  // The files carry no check of their own: a wrong key would decrypt to garbage.
  if (VerifyPin(pin) != 0)
    return -1;
  const auto bytes = files_.ReadFile(path, kMaxListFileBytes);
  if (!bytes)
    return -2;
  if (bytes->size() < kListCountBytes)
    return -3;
  const std::int32_t count = ReadInt32(bytes->data());
  if (count < 0)
    return -4;
  // A file cut short, or with more after its last record, is not one this program wrote.
  if ((bytes->size() - kListCountBytes) % kBlock != 0 ||
      (bytes->size() - kListCountBytes) / kBlock != static_cast<std::size_t>(count)) {
    return -5;
  }
  const RecordCipher cipher(pin);
  fresh.reserve(static_cast<std::size_t>(count));
  for (std::size_t at = kListCountBytes; at < bytes->size(); at += kBlock) {
    if (!AppendDecodedBlock(cipher, bytes->data() + at, fresh)) {
      CleanseList(fresh);
      return -6;
    }
  }
  return 0;
}

template <typename Record>
int TokenStore::LoadList(const PinKey& pin, const std::string& path, std::vector<Record>& list,
                         bool& loaded, bool& current, bool& damaged) {
  std::vector<Record> fresh;
  const int result = ReadList(pin, path, fresh);
  if (result != 0) {
    // A file that is there but does not load must never be taken for an empty list.
    if (result != -1 && files_.Status(path))
      damaged = true;
    return result;
  }
  damaged = false;
  CleanseList(list);
  list.swap(fresh);
  loaded = current = true;
  KeepPairedRecords();
  return 0;
}

void TokenStore::KeepPairedRecords() {
  if (!keysLoaded_ || !servicesLoaded_)
    return;
  // The lists saved together pair position by position: nothing to sort.
  if (keys_.size() == services_.size()) {
    std::size_t i = 0;
    while (i < keys_.size() &&
           (std::memcmp(keys_[i].data(), services_[i].data(), kServiceCodeField) == 0 ||
            CodeOf(keys_[i].data()) == CodeOf(services_[i].data()))) {
      ++i;
    }
    if (i == keys_.size())
      return;
  }
  // A stop between the two saves of an issuance or a removal leaves one list a record longer.
  // Both marks are taken before either list changes: the codes are views into the records.
  const std::vector<bool> keepKeys = ListedIn(keys_, SortedCodes(services_));
  const std::vector<bool> keepServices = ListedIn(services_, SortedCodes(keys_));
  KeepMarked(keys_, keepKeys);
  KeepMarked(services_, keepServices);
}

int TokenStore::LoadKeys(const PinKey& pin) {
  return LoadList(pin, KeyPath(), keys_, keysLoaded_, keysCurrent_, keysDamaged_);
}

int TokenStore::LoadServices(const PinKey& pin) {
  return LoadList(pin, ServicePath(), services_, servicesLoaded_, servicesCurrent_,
                  servicesDamaged_);
}

template <typename Record>
int TokenStore::SaveList(const PinKey& pin, const std::string& path,
                         const std::vector<Record>& list, bool& current, bool& damaged) {
  if (!FinishPinChange())
    return -1;
  // Checked against the file, not memory, and without touching the record in memory.
  AuthRecord stored{};
  int error = 0;
  if (!ReadAuthFile(stored, error))
    return -2;
  std::uint8_t digest[kSha512Size];
  PinDigest(pin, digest);
  const bool match = DigestEqual(digest, stored.data() + auth_field::kPinDigest, kSha512Size);
  Cleanse(digest, sizeof digest);
  Cleanse(stored.data(), stored.size());
  if (!match)
    return -2;

  // The damaged file's bytes may hold keys nothing else does any more.
  if (damaged) {
    if (!CopyAside(path))
      return -1;
    damaged = false;
  }
  const Bytes content = EncodeList(list, RecordCipher(pin));
  if (!Replaced(WriteFileAtomic(files_, path, content, kStoreFileMode)))
    return -1;
  current = true;
  return 0;
}

int TokenStore::SaveKeys(const PinKey& pin) {
  return SaveList(pin, KeyPath(), keys_, keysCurrent_, keysDamaged_);
}

int TokenStore::SaveServices(const PinKey& pin) {
  return SaveList(pin, ServicePath(), services_, servicesCurrent_, servicesDamaged_);
}

int TokenStore::AddKey(const PinKey& pin, const KeyRecord& record) {
  AppendRecord(keys_, record);
  const int result = SaveKeys(pin);
  if (result != 0)
    EraseRecord(keys_, keys_.size() - 1);
  return result;
}

int TokenStore::AddService(const PinKey& pin, const ServiceRecord& record) {
  AppendRecord(services_, record);
  const int result = SaveServices(pin);
  if (result != 0)
    EraseRecord(services_, services_.size() - 1);
  return result;
}

template <typename Record>
int TokenStore::RemoveRecord(const PinKey& pin, std::string_view serviceCode,
                             std::vector<Record>& list, int (TokenStore::*save)(const PinKey&)) {
  const std::size_t at = PositionOf(list, serviceCode);
  const bool found = at < list.size();
  Record removed{};
  if (found) {
    removed = list[at];
    EraseRecord(list, at);
  }
  const int result = (this->*save)(pin);
  // Back where it was; the erase left room, so nothing is reallocated.
  if (result != 0 && found)
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), removed);
  Cleanse(removed.data(), removed.size());
  return result;
}

int TokenStore::RemoveKey(const PinKey& pin, std::string_view serviceCode) {
  return RemoveRecord(pin, serviceCode, keys_, &TokenStore::SaveKeys);
}

int TokenStore::RemoveService(const PinKey& pin, std::string_view serviceCode) {
  return RemoveRecord(pin, serviceCode, services_, &TokenStore::SaveServices);
}

int TokenStore::FindKey(std::string_view serviceCode, KeyRecord& out) const {
  const std::size_t at = PositionOf(keys_, serviceCode);
  if (at == keys_.size())
    return -1;
  out = keys_[at];
  return 0;
}

int TokenStore::FindService(std::string_view serviceCode, ServiceRecord& out) const {
  const std::size_t at = PositionOf(services_, serviceCode);
  if (at == services_.size())
    return -1;
  out = services_[at];
  return 0;
}

int TokenStore::ServiceAt(int position, ServiceRecord& out) const {
  if (position < 0 || static_cast<std::size_t>(position) >= services_.size())
    return -1;
  out = services_[static_cast<std::size_t>(position)];
  return 0;
}

int TokenStore::UpdateService(std::string_view serviceCode, const ServiceRecord& record) {
  const std::size_t at = PositionOf(services_, serviceCode);
  if (at == services_.size())
    return -1;
  services_[at] = record;
  return 0;
}

int TokenStore::HasKey(std::string_view serviceCode) const {
  return PositionOf(keys_, serviceCode) < keys_.size() ? 1 : 0;
}

int TokenStore::KeyCount() const {
  return static_cast<int>(keys_.size());
}

}  // namespace ravo
