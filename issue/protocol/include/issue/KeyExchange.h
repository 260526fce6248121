// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Random.h"

namespace ravo {

inline constexpr char kServletPath[] = "/RAVO/KeyExchangeServletV2";
inline constexpr std::size_t kMaxServiceCode = 10;
inline constexpr std::size_t kMaxClientHello = 499;
inline constexpr std::size_t kMaxClientNonce = 999;

// The labels hashed in front of the seed material and of the seed.
inline constexpr std::string_view kSeedLabel =
    "Zudivuvud WYRMOCAZLUNFIBSVEGHXJQ RAVO2 OTPSeed Generation Computation";
inline constexpr std::string_view kMacLabel =
    "HCIUTOEEW TRCRCRFTKNLXISMAXGDWY HDMW8 ZUFOjwPrgeihqcwbufPHQ Computation";

// 1 to 10 ASCII letters or digits: it fits the records' 11-byte field, travels without encoding
// and names a logo file that stays inside the icon folder.
bool IsValidServiceCode(std::string_view serviceCode);

std::string BuildClientHello(std::string_view serviceCode);

// Base64 of the RSA-OAEP encryption of the client nonce's 20 bytes; nothing when a value does not
// decode or the encryption fails.
std::optional<std::string> EncryptClientNonce(std::string_view clientNonceText,
                                              std::string_view nText, std::string_view eText,
                                              RandomSource& random);

// SeedText: Base64 of SHA-512 over the seed label, the server nonce, the client nonce, N and E as
// decoded. Nothing when a value does not decode.
std::optional<std::string> DeriveOtpSeed(std::string_view serverNonceText,
                                         std::string_view clientNonceText, std::string_view nText,
                                         std::string_view eText);

// Base64 of SHA-512 over the MAC label and the 64 seed bytes; nothing when SeedText does not
// decode to 64 bytes.
std::optional<std::string> ComputeKeyVerificationMac(std::string_view seedText);

// Results of BuildClientNonce.
inline constexpr int kNonceMissingValue = -1;  // ServerNonce, SessionID or ExchangeKey.N/E absent
inline constexpr int kNonceBadValue = -2;      // a value does not decode or does not encrypt
inline constexpr int kNonceTooLong = -3;       // the message would not fit its buffer

// Builds the ClientNonce message from the first reply (narrow, with its appended "&"). On 0,
// `message` holds the text and `seedText` the SeedText that the store step needs.
int BuildClientNonce(std::string_view firstReply, std::string_view serviceCode, ByteView hwInfo,
                     RandomSource& random, std::string& message, std::string& seedText);

}  // namespace ravo
