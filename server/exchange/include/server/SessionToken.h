// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "server/Vault.h"

namespace ravo::server {

inline constexpr std::size_t kServerNonceBytes = 20;

// What a ClientHello starts and its ClientNonce needs. It travels to the token and back as the
// SessionID, sealed under the master key, so the database holds nothing per session and any
// process on the database can finish the exchange.
struct ExchangeSession {
  std::int64_t issuedMillis = 0;
  Bytes serverNonce;  // kServerNonceBytes
  std::string keyId;  // the exchange key's 32 hexadecimal digits
  std::string service;
  // Set by OpenSession: names the sealed bytes (however their text was spelt) in the tokens
  // table, where it lets a session issue at most one token.
  std::string digest;
};

// URL-safe Base64 without padding (the token copies it into its ClientNonce as it is); nothing
// for a malformed session or a sealing failure.
std::optional<std::string> SealSession(Vault& vault, const ExchangeSession& session);
// Nothing for anything this issuer did not seal, or that was changed.
std::optional<ExchangeSession> OpenSession(const Vault& vault, std::string_view sessionId);

}  // namespace ravo::server
