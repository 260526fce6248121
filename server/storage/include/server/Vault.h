// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/Secure.h"
#include "platform/Bytes.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "server/Database.h"

namespace ravo::server {

inline constexpr std::size_t kMasterKeyBytes = 32;

// Reads the master key file (refused when others may read it); when it is absent and `create` is
// set, writes 32 fresh random bytes there (mode 0600) first. Refuses a file of any other size.
std::optional<Bytes> LoadMasterKey(FileSystem& files, const std::string& path, bool create,
                                   RandomSource& random, std::string* error);

// Seals and opens the secrets kept in the database under the master key. Each value is bound to
// what it belongs to (`context`), so a sealed seed copied onto another serial does not open.
class Vault {
 public:
  Vault(Bytes masterKey, RandomSource& random) : key_(std::move(masterKey)), random_(random) {}

  // Base64 text of the sealed value; nothing when the library fails.
  std::optional<std::string> Seal(ByteView secret, std::string_view context);
  std::optional<Bytes> Open(std::string_view sealedText, std::string_view context) const;
  // The same as bytes, for values that travel in a text form of their own.
  std::optional<Bytes> SealBytes(ByteView secret, std::string_view context);
  std::optional<Bytes> OpenBytes(ByteView sealed, std::string_view context) const;

  // Ties the database to this key: the first process stores a sealed check value, every later
  // one must open it. Refuses with a message when the key is not the database's.
  bool CheckAgainst(Database& db, const std::string& keyPath, std::string* error);

  // True when the database already holds a check value, i.e. was set up with some master key:
  // then a missing key file must be restored, never made anew. Nothing on a database failure.
  static std::optional<bool> DatabaseHasKey(Database& db);

 private:
  Wiped<Bytes> key_;
  RandomSource& random_;
  std::mutex randomMutex_;  // the random source is not shared-safe
};

inline std::string SeedContext(std::string_view serial) {
  return "seed:" + std::string(serial);
}
inline std::string ExchangeKeyContext(std::string_view id) {
  return "exchange-key:" + std::string(id);
}

}  // namespace ravo::server
