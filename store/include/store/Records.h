// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace ravo {

inline constexpr std::size_t kAuthRecordSize = 140;
inline constexpr std::size_t kKeyRecordSize = 118;
inline constexpr std::size_t kServiceRecordSize = 172;
inline constexpr std::size_t kKeyBlockSize = 128;
inline constexpr std::size_t kServiceBlockSize = 176;
inline constexpr std::size_t kServiceCodeField = 11;
inline constexpr std::size_t kOtpSeedSize = 64;

using AuthRecord = std::array<std::uint8_t, kAuthRecordSize>;
using KeyRecord = std::array<std::uint8_t, kKeyRecordSize>;
using ServiceRecord = std::array<std::uint8_t, kServiceRecordSize>;

// Field offsets and widths of the fixed records.
namespace auth_field {
inline constexpr std::size_t kPinDigest = 0, kFailureCount = 68, kHwInfo = 72;
}
namespace key_field {
inline constexpr std::size_t kServiceCode = 0, kOtpSeed = 11, kOtpSN = 76, kExpireDate = 97;
inline constexpr std::size_t kOtpSNSize = 20, kExpireDateSize = 20;
}  // namespace key_field
namespace service_field {
inline constexpr std::size_t kServiceCode = 0, kServiceName = 11, kHelpDeskInfo = 52,
                             kLastOtpTime = 153, kGenerationCounter = 168;
inline constexpr std::size_t kServiceNameSize = 40, kHelpDeskInfoSize = 100, kLastOtpTimeSize = 15;
}  // namespace service_field

// Copies narrow text (NUL-terminated in the field) only when it fits with its terminator;
// otherwise the field is left all zero. Returns whether it was copied.
bool FitText(std::uint8_t* field, std::size_t fieldSize, std::string_view text);

// Signed 32-bit little-endian values.
std::int32_t ReadInt32(const std::uint8_t* p);
void WriteInt32(std::uint8_t* p, std::int32_t value);

// Typed readers and builders of the records; every text is the narrow (CP949) form.
std::string KeyServiceCode(const KeyRecord& record);
ByteView KeySeed(const KeyRecord& record);
std::string KeyOtpSN(const KeyRecord& record);
std::string KeyExpireDate(const KeyRecord& record);
KeyRecord MakeKeyRecord(std::string_view serviceCode, ByteView seed, std::string_view otpSN,
                        std::string_view expireDate);

std::string ServiceCodeOf(const ServiceRecord& record);
std::string ServiceNameOf(const ServiceRecord& record);
std::string HelpDeskInfoOf(const ServiceRecord& record);
std::string LastOtpTimeOf(const ServiceRecord& record);
std::int32_t GenerationCounterOf(const ServiceRecord& record);
ServiceRecord MakeServiceRecord(std::string_view serviceCode, std::string_view serviceName,
                                std::string_view helpDeskInfo);
void SetOtpState(ServiceRecord& record, std::string_view lastOtpTime, std::int32_t counter);

// Whether a decrypted block (the record, then the zero bytes that completed its last AES block)
// holds a record as this program writes it: every byte the layout keeps zero is zero, every text
// ends inside its field, and the time of the last password is digits. The files carry no
// checksum, so this is all a damaged record can be told by; a changed byte of a seed or inside a
// text cannot be noticed.
bool KeyBlockIntact(ByteView block);
bool ServiceBlockIntact(ByteView block);

}  // namespace ravo
