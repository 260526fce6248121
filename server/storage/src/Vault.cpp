// SPDX-License-Identifier: Apache-2.0
#include "server/Vault.h"

#include "crypto/Aead.h"
#include "crypto/Base64.h"

namespace ravo::server {
namespace {

// This name is both the database setting that holds the check value and the context it is sealed
// under, so the value opens only under that context.
constexpr std::string_view kCheckName = "master_key_check";
constexpr std::string_view kCheckText = "ravo-issuer master key";

}  // namespace

// An existing file is never rewritten; a key is generated only when the path is missing and
// `create` is set, and both a fresh and an existing file then pass the same permission check and
// size test.
std::optional<Bytes> LoadMasterKey(FileSystem& files, const std::string& path, bool create,
                                   RandomSource& random, std::string* error) {
  if (!files.Status(path)) {
    if (!create) {
      *error = "no master key at " + path;
      return std::nullopt;
    }
    Wiped<Bytes> fresh{Bytes(kMasterKeyBytes)};
    random.Fill(fresh->data(), fresh->size());
    if (!Replaced(WriteFileAtomic(files, path, *fresh, 0600))) {
      *error = "cannot create the master key " + path;
      return std::nullopt;
    }
  }
  if (std::string problem = SecretFileProblem(files, path, "the master key"); !problem.empty()) {
    *error = std::move(problem);
    return std::nullopt;
  }
  // The read is capped at 4096 bytes, so a larger file arrives as exactly 4096 bytes; that is why
  // the message adds "or more" at that size.
  auto bytes = files.ReadFile(path, 4096);
  if (!bytes) {
    *error = "cannot read the master key " + path;
    return std::nullopt;
  }
  if (bytes->size() != kMasterKeyBytes) {
    const std::size_t size = bytes->size();
    // The wrong-sized bytes may still be key material, so they are cleared before the error is
    // built.
    Cleanse(*bytes);
    *error = "the master key " + path + " must hold exactly 32 bytes, it holds " +
             std::to_string(size) + (size >= 4096 ? " or more" : "");
    return std::nullopt;
  }
  return bytes;
}

std::optional<Bytes> Vault::SealBytes(ByteView secret, std::string_view context) {
  // Only sealing draws on the shared random source, so only sealing takes the lock; OpenBytes and
  // Open take none.
  const std::lock_guard lock(randomMutex_);
  return AeadSeal(*key_, secret, context, random_);
}

std::optional<Bytes> Vault::OpenBytes(ByteView sealed, std::string_view context) const {
  return AeadOpen(*key_, sealed, context);
}

std::optional<std::string> Vault::Seal(ByteView secret, std::string_view context) {
  const std::optional<Bytes> sealed = SealBytes(secret, context);
  if (!sealed)
    return std::nullopt;
  return Base64Encode(*sealed);
}

std::optional<Bytes> Vault::Open(std::string_view sealedText, std::string_view context) const {
  const std::optional<Bytes> sealed = Base64Decode(sealedText);
  if (!sealed)
    return std::nullopt;
  return AeadOpen(*key_, *sealed, context);
}

// A failed query gives nothing, while an absent setting gives false, so callers can tell a
// database error from a database with no key yet.
std::optional<bool> Vault::DatabaseHasKey(Database& db) {
  bool failed = false;
  const std::optional<std::string> stored = db.Setting(kCheckName, &failed);
  if (failed)
    return std::nullopt;
  return stored.has_value();
}

bool Vault::CheckAgainst(Database& db, const std::string& keyPath, std::string* error) {
  const auto check = Seal(AsBytes(kCheckText), kCheckName);
  bool failed = false;
  if (!check || !db.InitSetting(kCheckName, *check)) {
    *error = "cannot store the master key's check value in the database";
    return false;
  }
  // The stored value is read back and opened instead of the freshly sealed one. A database set up
  // under another key then fails to open or yields other text.
  const std::optional<std::string> stored = db.Setting(kCheckName, &failed);
  if (!stored) {
    *error = "cannot read the master key's check value from the database";
    return false;
  }
  const std::optional<Bytes> opened = Open(*stored, kCheckName);
  if (!opened || AsText(*opened) != kCheckText) {
    *error = "the master key " + keyPath +
             " is not the one this database was set up with; every process on one database "
             "needs a copy of the same key file";
    return false;
  }
  return true;
}

}  // namespace ravo::server
