// SPDX-License-Identifier: Apache-2.0
#include "store/TokenStore.h"

#include <cstring>

#include "TokenStoreInternal.h"
#include "device/HwInfo.h"

namespace ravo {
namespace {

// Only the first kAuthRecordSize bytes are used. A longer file is accepted, while one over this
// cap is not read at all.
constexpr std::size_t kMaxAuthFileBytes = 4096;

// The list is there but no adapter in it has a permanent address: the binding is made from an
// address that may be new at each boot, or cannot be made at all. Either way a binding that
// differs says the adapter went away, not that the store came from elsewhere.
bool PermanentAdapterMissing(NetAdapterList& adapters) {
  const auto list = adapters.List();
  // Having no adapter list at all does not count as a missing permanent adapter. Only the first
  // adapter is looked at.
  if (!list)
    return false;
  const auto first = FirstAdapter(*list);
  return !first || !first->permanentAddress;
}

}  // namespace

void PinDigest(const PinKey& pin, std::uint8_t out[kSha512Size]) {
  // The digest covers only the PIN's digits.
  const std::string_view digits = pin.Digits();
  Sha512Digest(digits.data(), digits.size(), out);
}

// error is -1 when a PIN change cannot be finished or the file cannot be read, and -2 when the
// file is shorter than a record. The bytes read are cleansed on every path.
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

// Returns 0 on a match, -1 or -2 from reading, -4 when HwInfo fails and -3 on a mismatch. Either
// of the last two becomes -5 when PermanentAdapterMissing holds.
int TokenStore::CheckDevice() {
  AuthRecord stored{};
  int error = 0;
  if (!ReadAuthFile(stored, error))
    return error;
  std::uint8_t current[kHwInfoSize] = {};
  if (HwInfo(files_, adapters_, clock_, directory_, current) != 0) {
    Cleanse(stored.data(), stored.size());
    return PermanentAdapterMissing(adapters_) ? -5 : -4;
  }
  const bool same = DigestEqual(stored.data() + auth_field::kHwInfo, current, kHwInfoSize);
  Cleanse(stored.data(), stored.size());
  Cleanse(current, sizeof current);
  if (same)
    return 0;
  return PermanentAdapterMissing(adapters_) ? -5 : -3;
}

int TokenStore::LoadAuth() {
  // The file is read into a local record so that auth_ is untouched when reading fails.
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
  if (!Replaced(WriteFileAtomic(files_, AuthPath(), ByteView(auth_.data(), auth_.size()),
                                kStoreFileMode))) {
    return -1;
  }
  // Reloading makes auth_ exactly what the file now holds.
  return LoadAuth();
}

int TokenStore::VerifyPin(const PinKey& pin) {
  // Each check rereads the file. It returns -1 when the file does not load and -2 on a wrong PIN.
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
  // Every field but the digest and the binding stays zero, including the failure count. A nonzero
  // HwInfo result is returned unchanged.
  AuthRecord fresh{};
  PinDigest(pin, fresh.data() + auth_field::kPinDigest);
  const int bound =
      HwInfo(files_, adapters_, clock_, directory_, fresh.data() + auth_field::kHwInfo);
  if (bound != 0) {
    Cleanse(fresh.data(), fresh.size());
    return bound;
  }
  const bool written = Replaced(
      WriteFileAtomic(files_, AuthPath(), ByteView(fresh.data(), fresh.size()), kStoreFileMode));
  Cleanse(fresh.data(), fresh.size());
  if (!written)
    return -1;
  return LoadAuth() == 0 ? 0 : -1;
}

std::int32_t TokenStore::FailureCount() const {
  // This reads the record in memory. A count set here reaches the file only through SaveAuth.
  return ReadInt32(auth_.data() + auth_field::kFailureCount);
}

void TokenStore::SetFailureCount(std::int32_t count) {
  WriteInt32(auth_.data() + auth_field::kFailureCount, count);
}

}  // namespace ravo
