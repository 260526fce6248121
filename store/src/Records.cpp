// SPDX-License-Identifier: Apache-2.0
#include "store/Records.h"

#include <algorithm>
#include <cstring>

namespace ravo {
namespace {

std::string TextAt(const std::uint8_t* record, std::size_t offset, std::size_t size) {
  return FieldText(ByteView(record + offset, size));
}

// Every byte zero. Checked once per field of every record at load: the first byte, then the rest
// against itself shifted by one, which memcmp does a word at a time.
bool AllZero(const std::uint8_t* bytes, std::size_t size) {
  // Size 0 is true without reading any byte. For size 1 the memcmp compares no bytes, so the
  // answer rests on bytes[0] alone.
  return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

// A NUL-terminated text with nothing but zeros after its terminator, as FitText leaves it.
bool TextFieldIntact(ByteView field) {
  // The length must be below the field's size, so a field with no terminator fails. Otherwise
  // AllZero checks every byte from the terminator's position to the field's end. For example, an
  // 8-byte field holding "ab" passes only if bytes 2 to 7 are all zero.
  const std::size_t length = FieldTextLength(field);
  return length < field.size() && AllZero(field.data() + length, field.size() - length);
}

bool ZeroAt(ByteView block, std::size_t offset, std::size_t size) {
  return AllZero(block.data() + offset, size);
}

}  // namespace

bool FitText(std::uint8_t* field, std::size_t fieldSize, std::string_view text) {
  // The field is cleared before the size check, so a value that does not fit leaves an all-zero
  // field, which reads as empty text.
  std::memset(field, 0, fieldSize);
  // Only the text up to its first NUL is kept: "ab\0cd" is stored as "ab".
  text = text.substr(0, text.find('\0'));
  // A value that does not fit is dropped whole: half a name (or half a CP949 character) is
  // worse than none.
  if (text.size() + 1 > fieldSize)
    return false;
  // The terminator and everything after it are already zero from the memset. With fieldSize 8 up
  // to 7 bytes fit, and an 8-byte text is refused.
  std::memcpy(field, text.data(), text.size());
  return true;
}

// Little-endian: p[0] is the lowest byte. The value is built as unsigned so that shifting into the
// top bit is defined, and the cast back turns FF FF FF FF into -1.
std::int32_t ReadInt32(const std::uint8_t* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}

// This is the inverse of ReadInt32. For example, -1 is written as four FF bytes, and 1 as 01 00 00
// 00.
void WriteInt32(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::string KeyServiceCode(const KeyRecord& record) {
  return TextAt(record.data(), key_field::kServiceCode, kServiceCodeField);
}

ByteView KeySeed(const KeyRecord& record) {
  return ByteView(record.data() + key_field::kOtpSeed, kOtpSeedSize);
}

std::string KeyOtpSN(const KeyRecord& record) {
  return TextAt(record.data(), key_field::kOtpSN, key_field::kOtpSNSize);
}

std::string KeyExpireDate(const KeyRecord& record) {
  return TextAt(record.data(), key_field::kExpireDate, key_field::kExpireDateSize);
}

KeyRecord MakeKeyRecord(std::string_view serviceCode, ByteView seed, std::string_view otpSN,
                        std::string_view expireDate) {
  // The value-initialised record is all zeros. The gaps between fields, the unused seed bytes and
  // any text FitText refuses therefore stay zero, which is what KeyBlockIntact demands.
  KeyRecord r{};
  FitText(r.data() + key_field::kServiceCode, kServiceCodeField, serviceCode);
  if (!seed.empty()) {
    // A shorter seed leaves the rest of the seed field zero, and a longer one is cut to
    // kOtpSeedSize bytes.
    std::memcpy(r.data() + key_field::kOtpSeed, seed.data(), std::min(seed.size(), kOtpSeedSize));
  }
  FitText(r.data() + key_field::kOtpSN, key_field::kOtpSNSize, otpSN);
  FitText(r.data() + key_field::kExpireDate, key_field::kExpireDateSize, expireDate);
  return r;
}

std::string ServiceCodeOf(const ServiceRecord& record) {
  return TextAt(record.data(), service_field::kServiceCode, kServiceCodeField);
}

std::string ServiceNameOf(const ServiceRecord& record) {
  return TextAt(record.data(), service_field::kServiceName, service_field::kServiceNameSize);
}

std::string HelpDeskInfoOf(const ServiceRecord& record) {
  return TextAt(record.data(), service_field::kHelpDeskInfo, service_field::kHelpDeskInfoSize);
}

std::string LastOtpTimeOf(const ServiceRecord& record) {
  return TextAt(record.data(), service_field::kLastOtpTime, service_field::kLastOtpTimeSize);
}

std::int32_t GenerationCounterOf(const ServiceRecord& record) {
  return ReadInt32(record.data() + service_field::kGenerationCounter);
}

ServiceRecord MakeServiceRecord(std::string_view serviceCode, std::string_view serviceName,
                                std::string_view helpDeskInfo) {
  // The last OTP time and the generation counter stay zero here; SetOtpState fills them in.
  ServiceRecord r{};
  FitText(r.data() + service_field::kServiceCode, kServiceCodeField, serviceCode);
  FitText(r.data() + service_field::kServiceName, service_field::kServiceNameSize, serviceName);
  FitText(r.data() + service_field::kHelpDeskInfo, service_field::kHelpDeskInfoSize, helpDeskInfo);
  return r;
}

void SetOtpState(ServiceRecord& record, std::string_view lastOtpTime, std::int32_t counter) {
  // FitText's result is ignored. A time that does not fit leaves the field empty, but the counter
  // is still written.
  FitText(record.data() + service_field::kLastOtpTime, service_field::kLastOtpTimeSize,
          lastOtpTime);
  WriteInt32(record.data() + service_field::kGenerationCounter, counter);
}

bool KeyBlockIntact(ByteView block) {
  using namespace key_field;
  // The block may be a whole decrypted block, longer than the record. Its zero padding past the
  // last field is checked by the final ZeroAt. The seed bytes may hold any value and are not
  // checked. The && chain stops at the first check that fails.
  if (block.size() < kKeyRecordSize)
    return false;
  return TextFieldIntact(block.subspan(kServiceCode, kServiceCodeField)) &&
         ZeroAt(block, kOtpSeed + kOtpSeedSize, kOtpSN - (kOtpSeed + kOtpSeedSize)) &&
         TextFieldIntact(block.subspan(kOtpSN, kOtpSNSize)) &&
         ZeroAt(block, kOtpSN + kOtpSNSize, kExpireDate - (kOtpSN + kOtpSNSize)) &&
         TextFieldIntact(block.subspan(kExpireDate, kExpireDateSize)) &&
         ZeroAt(block, kExpireDate + kExpireDateSize,
                block.size() - (kExpireDate + kExpireDateSize));
}

bool ServiceBlockIntact(ByteView block) {
  using namespace service_field;
  if (block.size() < kServiceRecordSize)
    return false;
  // Every check reads from a block that the size check above has shown to be at least
  // kServiceRecordSize long.
  const ByteView time = block.subspan(kLastOtpTime, kLastOtpTimeSize);
  const std::size_t timeLength = FieldTextLength(time);
  return TextFieldIntact(block.subspan(kServiceCode, kServiceCodeField)) &&
         TextFieldIntact(block.subspan(kServiceName, kServiceNameSize)) &&
         ZeroAt(block, kServiceName + kServiceNameSize,
                kHelpDeskInfo - (kServiceName + kServiceNameSize)) &&
         TextFieldIntact(block.subspan(kHelpDeskInfo, kHelpDeskInfoSize)) &&
         ZeroAt(block, kHelpDeskInfo + kHelpDeskInfoSize,
                kLastOtpTime - (kHelpDeskInfo + kHelpDeskInfoSize)) &&
         TextFieldIntact(time) &&
         std::all_of(time.begin(), time.begin() + static_cast<std::ptrdiff_t>(timeLength),
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; }) &&
         ZeroAt(block, kServiceRecordSize, block.size() - kServiceRecordSize);
}

}  // namespace ravo
