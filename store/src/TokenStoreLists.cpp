#include "store/TokenStore.h"

#include <set>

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
int TokenStore::ReadList(const PinKey& pin, const std::string& path, std::list<Record>& fresh) {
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
  for (std::size_t at = kListCountBytes; at < bytes->size(); at += kBlock) {
    auto record = DecodeBlock<Record>(cipher, bytes->data() + at);
    if (!record) {
      CleanseList(fresh);
      return -6;
    }
    fresh.push_back(*record);
    Cleanse(record->data(), record->size());
  }
  return 0;
}

template <typename Record>
int TokenStore::LoadList(const PinKey& pin, const std::string& path, std::list<Record>& list,
                         bool& loaded, bool& current, bool& damaged) {
  std::list<Record> fresh;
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
  return LoadList(pin, KeyPath(), keys_, keysLoaded_, keysCurrent_, keysDamaged_);
}

int TokenStore::LoadServices(const PinKey& pin) {
  return LoadList(pin, ServicePath(), services_, servicesLoaded_, servicesCurrent_,
                  servicesDamaged_);
}

template <typename Record>
int TokenStore::SaveList(const PinKey& pin, const std::string& path, const std::list<Record>& list,
                         bool& current, bool& damaged) {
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
