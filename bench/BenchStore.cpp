// SPDX-License-Identifier: Apache-2.0
#include "BenchStore.h"

#include <cstdint>
#include <cstdio>

#include "app/Bitmap.h"
#include "platform/Codepage.h"
#include "store/RecordCipher.h"

namespace ravo::bench {

std::string CodeOf(int i) {
  return "B" + std::to_string(i);
}

KeyRecord KeyOf(int i) {
  Bytes seed(kOtpSeedSize);
  for (std::size_t b = 0; b < seed.size(); ++b)
    seed[b] = static_cast<std::uint8_t>(i * 31 + static_cast<int>(b) * 7);
  return MakeKeyRecord(CodeOf(i), seed, "SN" + std::to_string(100000 + i), "20301231");
}

ServiceRecord ServiceOf(int i) {
  // The text is assembled wide and converted to CP949, as the record fields hold. The digits go
  // through WideFromCp949 to join the wide literal.
  const std::string name = Cp949FromWide(u"라보서비스 " + WideFromCp949(std::to_string(i)));
  const std::string help = Cp949FromWide(u"고객센터 1588-" + WideFromCp949(std::to_string(i)));
  return MakeServiceRecord(CodeOf(i), name, help);
}

namespace {

template <typename Record>
Bytes Encode(int count, Record (*make)(int), const RecordCipher& cipher) {
  // Every record encrypts to the same block size, so record i starts at byte 4 + i * kBlock.
  constexpr std::size_t kBlock = EncryptedSize(std::tuple_size_v<Record>);
  Bytes out(4 + static_cast<std::size_t>(count) * kBlock);
  // The first four bytes hold the record count.
  WriteInt32(out.data(), count);
  for (int i = 0; i < count; ++i) {
    const Record r = make(i);
    cipher.EncryptRecord(r.data(), r.size(), out.data() + 4 + static_cast<std::size_t>(i) * kBlock);
  }
  return out;
}

}  // namespace

bool WriteLists(FileSystem& files, const TokenStore& store, const PinKey& pin, int count) {
  const RecordCipher cipher(pin);
  // Short-circuits: the service file is not written when the key file fails.
  return Replaced(WriteFileAtomic(files, store.KeyPath(), Encode(count, &KeyOf, cipher),
                                  kStoreFileMode)) &&
         Replaced(WriteFileAtomic(files, store.ServicePath(), Encode(count, &ServiceOf, cipher),
                                  kStoreFileMode));
}

bool MakeStore(FileSystem& files, TokenStore& store, const PinKey& pin, int count, bool logos) {
  // A nonzero result from either call is a failure and stops the set-up.
  if (store.CreateDirectories() != 0 || store.RegisterPin(pin) != 0)
    return false;
  if (!WriteLists(files, store, pin, count))
    return false;
  if (!logos)
    return true;
  // The icon folder is created only when logos are asked for.
  if (!files.CreateDirectory(store.IconDirectory(), kStoreDirectoryMode))
    return false;
  for (int i = 0; i < count; ++i) {
    Bitmap logo(45, 45, 0xFFFFFF);
    // A white square with an inner square whose colour changes with i.
    logo.FillRect(5, 5, 40, 40, 0x102030u + static_cast<std::uint32_t>(i) * 0x010305u);
    // Written plainly: syncing thousands of pictures would only slow the set-up down.
    auto file =
        files.CreateTruncate(store.IconDirectory() + "/" + CodeOf(i) + ".bmp", kStoreFileMode);
    // A failure to create, write or close any logo fails the whole store.
    if (!file || !file->Write(EncodeBmp24(logo)) || !file->Close())
      return false;
  }
  return true;
}

}  // namespace ravo::bench
