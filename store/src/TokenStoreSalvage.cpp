// SPDX-License-Identifier: Apache-2.0
// Damaged key and service files: kept aside byte for byte, and what still reads goes on.
#include <string>
#include <vector>

#include "TokenStoreInternal.h"
#include "crypto/Secure.h"
#include "store/TokenStore.h"

namespace ravo {
namespace {

constexpr char kDamagedSuffix[] = ".damaged";
// Far more copies than any user will ever make; the search for a free name ends somewhere.
constexpr int kMaxDamagedCopies = 10000;

// The records a list file still holds; nothing for a file that is missing or cannot be read.
template <typename Record>
std::vector<Record> SalvageFile(FileSystem& files, const std::string& path, const PinKey& pin) {
  auto bytes = files.ReadFile(path, kMaxListFileBytes);
  if (!bytes)
    return {};
  std::vector<Record> records = IntactRecords<Record>(RecordCipher(pin), *bytes);
  Cleanse(*bytes);
  return records;
}

}  // namespace

bool TokenStore::CopyAside(const std::string& path) {
  auto bytes = files_.ReadFile(path, kMaxListFileBytes);
  if (!bytes)
    return !files_.Status(path);
  bool kept = false;
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const std::string copy = path + kDamagedSuffix + (n == 0 ? "" : "." + std::to_string(n));
    if (files_.Status(copy))
      continue;
    kept = Replaced(WriteFileAtomic(files_, copy, *bytes, kStoreFileMode));
    break;
  }
  Cleanse(*bytes);
  return kept;
}

int TokenStore::SalvageLists(const PinKey& pin) {
  if (VerifyPin(pin) != 0)
    return -1;
  // The loads tell which files are damaged, and so which must be copied aside before a save.
  LoadKeys(pin);
  LoadServices(pin);
  std::vector<KeyRecord> keys = SalvageFile<KeyRecord>(files_, KeyPath(), pin);
  std::vector<ServiceRecord> found = SalvageFile<ServiceRecord>(files_, ServicePath(), pin);

  // In key order, as the two lists are always written; a key without its service still shows its
  // password under its code, a service without its key has nothing to show.
  std::vector<ServiceRecord> services;
  services.reserve(keys.size());
  std::vector<bool> taken(found.size());
  for (const KeyRecord& key : keys) {
    const std::string code = KeyServiceCode(key);
    std::size_t match = 0;
    while (match < found.size() && (taken[match] || ServiceCodeOf(found[match]) != code))
      ++match;
    if (match < found.size()) {
      services.push_back(found[match]);
      taken[match] = true;
    } else {
      services.push_back(MakeServiceRecord(code, code, ""));
    }
  }

  keys_.swap(keys);
  services_.swap(services);
  keysLoaded_ = servicesLoaded_ = keysCurrent_ = servicesCurrent_ = true;
  for (KeyRecord& k : keys)
    Cleanse(k.data(), k.size());

  const int savedKeys = SaveKeys(pin);
  const int savedServices = SaveServices(pin);
  return savedKeys == 0 && savedServices == 0 ? 0 : -2;
}

}  // namespace ravo
