#include "store/TokenStore.h"

#include <cstring>
#include <set>
#include <vector>

#include "TokenStoreInternal.h"

namespace ravo {
namespace {

bool SameCode(const std::uint8_t* record, std::string_view code) {
  code = code.substr(0, code.find('\0'));
  return AsText(ByteView(record, FieldTextLength(ByteView(record, kServiceCodeField)))) == code;
}

std::string CodeOf(const std::uint8_t* record) {
  return FieldText(ByteView(record, kServiceCodeField));
}

}  // namespace

template <typename Record>
int TokenStore::LoadList(const PinKey& pin, const std::string& path, std::size_t blockSize,
                         std::list<Record>& list, bool& loaded, bool& current) {
  // The files carry no check of their own: a wrong key would decrypt to garbage.
  if (VerifyPin(pin) != 0)
    return -1;
  auto bytes = files_.ReadFile(path, kMaxListFileBytes);
  if (!bytes)
    return -2;
  if (bytes->size() < 4)
    return -3;
  const std::int32_t count = ReadInt32(bytes->data());
  if (count < 0)
    return -4;
  if (static_cast<std::size_t>(count) > (bytes->size() - 4) / blockSize)
    return -5;

  const RecordCipher cipher(pin);
  std::list<Record> fresh;
  std::vector<std::uint8_t> plain(blockSize);
  for (std::int32_t i = 0; i < count; ++i) {
    cipher.DecryptRecord(bytes->data() + 4 + static_cast<std::size_t>(i) * blockSize, blockSize,
                         plain.data());
    Record& r = fresh.emplace_back();
    std::memcpy(r.data(), plain.data(), r.size());
  }
  Cleanse(plain.data(), plain.size());
  CleanseList(list);
  list.swap(fresh);
  loaded = current = true;
  KeepPairedRecords();
  return 0;
}

void TokenStore::KeepPairedRecords() {
  if (!keysLoaded_ || !servicesLoaded_)
    return;
  // A stop between the two saves of an issuance or a removal leaves one list a record longer.
  std::set<std::string> keyCodes, serviceCodes;
  for (const KeyRecord& k : keys_)
    keyCodes.insert(CodeOf(k.data()));
  for (const ServiceRecord& s : services_)
    serviceCodes.insert(CodeOf(s.data()));
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (serviceCodes.count(CodeOf(it->data())) == 0) {
      Cleanse(it->data(), it->size());
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = services_.begin(); it != services_.end();) {
    if (keyCodes.count(CodeOf(it->data())) == 0) {
      it = services_.erase(it);
    } else {
      ++it;
    }
  }
}

int TokenStore::LoadKeys(const PinKey& pin) {
  return LoadList(pin, KeyPath(), kKeyBlockSize, keys_, keysLoaded_, keysCurrent_);
}

int TokenStore::LoadServices(const PinKey& pin) {
  return LoadList(pin, ServicePath(), kServiceBlockSize, services_, servicesLoaded_,
                  servicesCurrent_);
}

template <typename Record>
int TokenStore::SaveList(const PinKey& pin, const std::string& path, const std::list<Record>& list,
                         bool& current) {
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

  const Bytes content = EncodeList(list, RecordCipher(pin));
  if (!WriteFileAtomic(files_, path, content, kStoreFileMode))
    return -1;
  current = true;
  return 0;
}

int TokenStore::SaveKeys(const PinKey& pin) {
  return SaveList(pin, KeyPath(), keys_, keysCurrent_);
}

int TokenStore::SaveServices(const PinKey& pin) {
  return SaveList(pin, ServicePath(), services_, servicesCurrent_);
}

int TokenStore::AddKey(const PinKey& pin, const KeyRecord& record) {
  keys_.push_back(record);
  const int result = SaveKeys(pin);
  if (result != 0) {
    Cleanse(keys_.back().data(), kKeyRecordSize);
    keys_.pop_back();
  }
  return result;
}

int TokenStore::AddService(const PinKey& pin, const ServiceRecord& record) {
  services_.push_back(record);
  const int result = SaveServices(pin);
  if (result != 0)
    services_.pop_back();
  return result;
}

int TokenStore::RemoveKey(const PinKey& pin, std::string_view serviceCode) {
  std::list<KeyRecord> removed;
  auto it = keys_.begin();
  while (it != keys_.end() && !SameCode(it->data(), serviceCode))
    ++it;
  auto next = it;
  if (it != keys_.end()) {
    ++next;
    removed.splice(removed.begin(), keys_, it);
  }
  const int result = SaveKeys(pin);
  if (result != 0) {
    keys_.splice(next, removed);
  } else {
    CleanseList(removed);
  }
  return result;
}

int TokenStore::RemoveService(const PinKey& pin, std::string_view serviceCode) {
  std::list<ServiceRecord> removed;
  auto it = services_.begin();
  while (it != services_.end() && !SameCode(it->data(), serviceCode))
    ++it;
  auto next = it;
  if (it != services_.end()) {
    ++next;
    removed.splice(removed.begin(), services_, it);
  }
  const int result = SaveServices(pin);
  if (result != 0)
    services_.splice(next, removed);
  return result;
}

int TokenStore::FindKey(std::string_view serviceCode, KeyRecord& out) const {
  for (const KeyRecord& k : keys_) {
    if (SameCode(k.data(), serviceCode)) {
      out = k;
      return 0;
    }
  }
  return -1;
}

int TokenStore::FindService(std::string_view serviceCode, ServiceRecord& out) const {
  for (const ServiceRecord& s : services_) {
    if (SameCode(s.data(), serviceCode)) {
      out = s;
      return 0;
    }
  }
  return -1;
}

int TokenStore::ServiceAt(int position, ServiceRecord& out) const {
  if (position < 0 || static_cast<std::size_t>(position) >= services_.size())
    return -1;
  auto it = services_.begin();
  std::advance(it, position);
  out = *it;
  return 0;
}

int TokenStore::UpdateService(std::string_view serviceCode, const ServiceRecord& record) {
  for (ServiceRecord& s : services_) {
    if (SameCode(s.data(), serviceCode)) {
      s = record;
      return 0;
    }
  }
  return -1;
}

int TokenStore::HasKey(std::string_view serviceCode) const {
  for (const KeyRecord& k : keys_) {
    if (SameCode(k.data(), serviceCode))
      return 1;
  }
  return 0;
}

int TokenStore::KeyCount() const {
  return static_cast<int>(keys_.size());
}

}  // namespace ravo
