#include "store/TokenStore.h"

#include <cstring>
#include <set>
#include <vector>

#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "device/HwInfo.h"
#include "store/RecordCipher.h"

namespace ravo {
namespace {

// The marker's whole text; anything less (a stop while it was written) decides nothing.
constexpr std::string_view kDecidedText = "RAVO PIN CHANGE DECIDED\n";
// WriteFileAtomic's name for the file it is writing.
constexpr char kTemporarySuffix[] = ".tmp";
constexpr std::size_t kMaxAuthFileBytes = 4096;

bool WriteWhole(FileSystem& files, const std::string& path, ByteView data) {
  auto file = files.CreateTruncate(path, kStoreFileMode);
  if (!file)
    return false;
  bool ok = file->Write(data);
  ok = ok && file->Sync();
  ok = file->Close() && ok;
  return ok;
}

void RemoveIfPresent(FileSystem& files, const std::string& path) {
  if (files.Status(path))
    files.Remove(path);
}

bool MakeDirectoryTree(FileSystem& files, const std::string& path) {
  if (files.CreateDirectory(path, kStoreDirectoryMode))
    return true;
  const std::string parent = ParentDirectory(path);
  if (parent == path || parent == ".")
    return false;
  return MakeDirectoryTree(files, parent) && files.CreateDirectory(path, kStoreDirectoryMode);
}

bool SameCode(const std::uint8_t* record, std::string_view code) {
  code = code.substr(0, code.find('\0'));
  return AsText(ByteView(record, FieldTextLength(ByteView(record, kServiceCodeField)))) == code;
}

std::string CodeOf(const std::uint8_t* record) {
  return FieldText(ByteView(record, kServiceCodeField));
}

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

void PinDigest(const PinKey& pin, std::uint8_t out[kSha512Size]) {
  const std::string_view digits = pin.Digits();
  Sha512Digest(digits.data(), digits.size(), out);
}

}  // namespace

TokenStore::TokenStore(FileSystem& files, NetAdapterList& adapters, Clock& clock,
                       std::string storeDirectory, std::string iconDirectory)
    : files_(files),
      adapters_(adapters),
      clock_(clock),
      directory_(std::move(storeDirectory)),
      iconDirectory_(std::move(iconDirectory)) {}

TokenStore::~TokenStore() {
  ClearMemory();
}

std::string TokenStore::PathOf(const char* name) const {
  return directory_ + "/" + name;
}
std::string TokenStore::AuthPath() const {
  return PathOf(kAuthFileName);
}
std::string TokenStore::KeyPath() const {
  return PathOf(kKeyFileName);
}
std::string TokenStore::ServicePath() const {
  return PathOf(kServiceFileName);
}

void TokenStore::ClearMemory() {
  CleanseList(keys_);
  CleanseList(services_);
  Cleanse(auth_.data(), auth_.size());
  keysLoaded_ = servicesLoaded_ = keysCurrent_ = servicesCurrent_ = false;
}

int TokenStore::CreateDirectories() {
  if (!MakeDirectoryTree(files_, ParentDirectory(directory_)))
    return -1;
  if (!files_.CreateDirectory(directory_, kStoreDirectoryMode))
    return -2;
  const std::string marker = PathOf(kCreationMarkerName);
  // Written once; rewriting it would move the stand-in creation time and unbind the store.
  if (!files_.Status(marker) && !WriteFileAtomic(files_, marker, ByteView(), kStoreFileMode)) {
    return -3;
  }
  return 0;
}

bool TokenStore::FinishPinChange() {
  const std::string marker = PathOf(kPinChangeMarkerName);
  const std::string finals[] = {KeyPath(), ServicePath(), AuthPath()};
  const auto text = files_.ReadFile(marker, kDecidedText.size());
  if (!text || AsText(*text) != kDecidedText) {
    // Undecided: the old files are the store; staged ones may be incomplete.
    for (const std::string& f : finals)
      RemoveIfPresent(files_, f + kStagedSuffix);
    RemoveIfPresent(files_, marker);
    return true;
  }
  // Decided: every staged file was complete before the marker was written. The authentication
  // file goes last so that it never names a PIN the lists are not under yet.
  for (const std::string& f : finals) {
    const std::string staged = f + kStagedSuffix;
    if (files_.Status(staged) && !files_.Rename(staged, f))
      return false;
  }
  if (!files_.SyncDirectory(directory_))
    return false;
  if (!files_.Remove(marker))
    return false;
  // A marker that comes back after a stop finds nothing staged and is removed then.
  files_.SyncDirectory(directory_);
  return true;
}

int TokenStore::FilesExist() {
  if (!FinishPinChange())
    return 1;
  return files_.CanOpenForRead(KeyPath()) && files_.CanOpenForRead(ServicePath()) &&
                 files_.CanOpenForRead(AuthPath())
             ? 1
             : 0;
}

int TokenStore::Wipe() {
  int result = 0;
  // A decided PIN change left behind would bring the store back at the next access.
  if (!files_.Remove(PathOf(kPinChangeMarkerName))) {
    result = -1;
  } else {
    for (const std::string& f : {KeyPath(), ServicePath(), AuthPath()}) {
      RemoveIfPresent(files_, f + kStagedSuffix);
      RemoveIfPresent(files_, f + kTemporarySuffix);
    }
    for (const std::string& f : {KeyPath(), ServicePath(), AuthPath()}) {
      if (!files_.Remove(f)) {
        result = -1;
        break;
      }
    }
  }
  ClearMemory();
  if (result == 0)
    files_.SyncDirectory(directory_);
  return result;
}

bool TokenStore::ReadAuthFile(AuthRecord& out, int& error) {
  if (!FinishPinChange()) {
    error = -1;
    return false;
  }
  auto bytes = files_.ReadFile(AuthPath(), kMaxAuthFileBytes);
  if (!bytes) {
    error = -1;
    return false;
  }
  if (bytes->size() < kAuthRecordSize) {
    Cleanse(*bytes);
    error = -2;
    return false;
  }
  std::memcpy(out.data(), bytes->data(), kAuthRecordSize);
  Cleanse(*bytes);
  error = 0;
  return true;
}

int TokenStore::CheckDevice() {
  AuthRecord stored{};
  int error = 0;
  if (!ReadAuthFile(stored, error))
    return error;
  std::uint8_t current[kHwInfoSize] = {};
  if (HwInfo(files_, adapters_, clock_, directory_, current) != 0) {
    Cleanse(stored.data(), stored.size());
    return -4;
  }
  const bool same = DigestEqual(stored.data() + auth_field::kHwInfo, current, kHwInfoSize);
  Cleanse(stored.data(), stored.size());
  Cleanse(current, sizeof current);
  return same ? 0 : -3;
}

int TokenStore::LoadAuth() {
  AuthRecord loaded{};
  int error = 0;
  if (!ReadAuthFile(loaded, error))
    return error;
  auth_ = loaded;
  Cleanse(loaded.data(), loaded.size());
  return 0;
}

int TokenStore::SaveAuth() {
  if (!FinishPinChange())
    return -1;
  if (!WriteFileAtomic(files_, AuthPath(), ByteView(auth_.data(), auth_.size()), kStoreFileMode)) {
    return -1;
  }
  return LoadAuth();
}

int TokenStore::VerifyPin(const PinKey& pin) {
  if (LoadAuth() != 0)
    return -1;
  std::uint8_t digest[kSha512Size];
  PinDigest(pin, digest);
  const bool match = DigestEqual(digest, auth_.data() + auth_field::kPinDigest, kSha512Size);
  Cleanse(digest, sizeof digest);
  return match ? 0 : -2;
}

int TokenStore::RegisterPin(const PinKey& pin) {
  if (!FinishPinChange())
    return -1;
  AuthRecord fresh{};
  PinDigest(pin, fresh.data() + auth_field::kPinDigest);
  const int bound =
      HwInfo(files_, adapters_, clock_, directory_, fresh.data() + auth_field::kHwInfo);
  if (bound != 0) {
    Cleanse(fresh.data(), fresh.size());
    return bound;
  }
  const bool written =
      WriteFileAtomic(files_, AuthPath(), ByteView(fresh.data(), fresh.size()), kStoreFileMode);
  Cleanse(fresh.data(), fresh.size());
  if (!written)
    return -1;
  return LoadAuth() == 0 ? 0 : -1;
}

int TokenStore::ChangePin(const PinKey& oldPin, const PinKey& newPin) {
  if (!FinishPinChange())
    return -4;
  if (VerifyPin(oldPin) != 0)
    return -1;
  AuthRecord fresh{};
  PinDigest(newPin, fresh.data() + auth_field::kPinDigest);
  if (DigestEqual(fresh.data(), auth_.data() + auth_field::kPinDigest, kSha512Size)) {
    Cleanse(fresh.data(), fresh.size());
    return -3;
  }
  // A list never read would be written out empty, and every key with it.
  if ((!keysCurrent_ && files_.CanOpenForRead(KeyPath()) && LoadKeys(oldPin) != 0) ||
      (!servicesCurrent_ && files_.CanOpenForRead(ServicePath()) && LoadServices(oldPin) != 0)) {
    Cleanse(fresh.data(), fresh.size());
    return -4;
  }
  if (HwInfo(files_, adapters_, clock_, directory_, fresh.data() + auth_field::kHwInfo) != 0) {
    Cleanse(fresh.data(), fresh.size());
    return -2;
  }
  const int result = StagePinChange(newPin, fresh);
  Cleanse(fresh.data(), fresh.size());
  return result;
}

int TokenStore::StagePinChange(const PinKey& newPin, const AuthRecord& newAuth) {
  const RecordCipher cipher(newPin);
  const Bytes keys = EncodeList(keys_, cipher);
  const Bytes services = EncodeList(services_, cipher);
  const std::string finals[] = {KeyPath(), ServicePath(), AuthPath()};
  const ByteView contents[] = {keys, services, ByteView(newAuth.data(), newAuth.size())};
  const std::string marker = PathOf(kPinChangeMarkerName);

  // Nothing is replaced until all three new files are complete and the marker says so: a stop
  // before that leaves the old PIN opening the old files, a stop after it the new PIN the new.
  bool staged = true;
  for (std::size_t i = 0; i < 3 && staged; ++i) {
    staged = WriteWhole(files_, finals[i] + kStagedSuffix, contents[i]);
  }
  staged = staged && files_.SyncDirectory(directory_);
  const bool decided = staged && WriteWhole(files_, marker, AsBytes(kDecidedText)) &&
                       files_.SyncDirectory(directory_);
  if (!decided) {
    const bool withdrawn = files_.Remove(marker);
    const auto text = files_.ReadFile(marker, kDecidedText.size());
    if (withdrawn || !text || AsText(*text) != kDecidedText) {
      for (const std::string& f : finals)
        RemoveIfPresent(files_, f + kStagedSuffix);
      return -4;
    }
    // The marker holds its whole text and cannot be taken back: the change goes through.
  }
  keysCurrent_ = servicesCurrent_ = true;
  // One retry: a rename that failed once may well pass at once.
  if (!FinishPinChange() && !FinishPinChange()) {
    auth_ = newAuth;
    return -5;
  }
  if (LoadAuth() != 0)
    auth_ = newAuth;
  return 0;
}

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

int TokenStore::WriteLogo(std::string_view fileName, ByteView bytes) {
  // The name comes from a service code the server had a say in: no way out of the folder.
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return -1;
  }
  if (!files_.CreateDirectory(iconDirectory_, kStoreDirectoryMode))
    return -1;
  return WriteFileAtomic(files_, iconDirectory_ + "/" + std::string(fileName), bytes,
                         kStoreFileMode)
             ? 0
             : -1;
}

std::int32_t TokenStore::FailureCount() const {
  return ReadInt32(auth_.data() + auth_field::kFailureCount);
}

void TokenStore::SetFailureCount(std::int32_t count) {
  WriteInt32(auth_.data() + auth_field::kFailureCount, count);
}

}  // namespace ravo
