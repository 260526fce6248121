// SPDX-License-Identifier: Apache-2.0
#include "store/TokenStore.h"

#include "TokenStoreInternal.h"
#include "device/HwInfo.h"

namespace ravo {
namespace {

// The marker's whole text; anything less (a stop while it was written) decides nothing.
constexpr std::string_view kDecidedText = "RAVO PIN CHANGE DECIDED\n";

bool WriteWhole(FileSystem& files, const std::string& path, ByteView data) {
  auto file = files.CreateTruncate(path, kStoreFileMode);
  if (!file)
    return false;
  bool ok = file->Write(data);
  ok = ok && file->Sync();
  ok = file->Close() && ok;
  return ok;
}

}  // namespace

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

}  // namespace ravo
