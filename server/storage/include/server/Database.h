// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::server {

// One issued token as the database holds it. Secrets arrive here already sealed (Base64 text of
// an AES-256-GCM value), so no implementation ever sees a seed.
struct TokenRow {
  std::string serial;  // digits only
  std::string service;
  std::string sealedSeed;
  std::string hwInfoHex;         // 32 hexadecimal digits
  std::int64_t issuedAt = 0;     // Unix seconds
  std::int64_t lastMinute = -1;  // minutes since the epoch of the last valid password
  int lastCounter = -1;          // its generation counter
  int failCount = 0;             // consecutive results other than valid
  bool locked = false;
  // A digest of the exchange's session: one session issues at most one token, whichever process
  // it reaches. Empty for tokens issued before sessions were sealed.
  std::string sessionDigest = {};
};

// The verification state a check may change, written back in the same transaction.
struct TokenState {
  std::int64_t lastMinute = -1;
  int lastCounter = -1;
  int failCount = 0;
  bool locked = false;
};

// A key for the exchange, shared by the sessions of its lifetime.
struct ExchangeKeyRow {
  std::string id;
  std::string sealedKey;  // the sealed private key
  std::string nText;      // Base64, as the token receives them
  std::string eText;
  std::int64_t expiresMillis = 0;  // no session may use it after this
};

// kDuplicate: the serial is taken (draw another); kSessionUsed: the session already issued one.
enum class InsertResult { kInserted, kDuplicate, kSessionUsed, kFailed };

// The issuer's storage: one connection, used by one thread at a time (see ConnectionPool).
// Every method reports a failure of the database itself by its result (false, nothing, kFailed)
// and never throws.
class Database {
 public:
  virtual ~Database() = default;

  // Creates or migrates the schema; safe when several processes start at once.
  virtual bool Migrate(std::string* error) = 0;
  virtual int SchemaVersion() = 0;
  virtual bool Ping() = 0;

  // A value kept with the schema (the master key's check value).
  virtual std::optional<std::string> Setting(std::string_view name, bool* failed) = 0;
  // Stores it unless a value is already there; false only on a failure.
  virtual bool InitSetting(std::string_view name, std::string_view value) = 0;

  virtual InsertResult InsertToken(const TokenRow& token) = 0;
  // Nothing for an unknown serial; *failed tells a database failure apart.
  virtual std::optional<TokenRow> FindToken(std::string_view serial, bool* failed) = 0;
  // Runs `decide` on the token's row while no other connection can change it and stores the
  // state it returns (none: leave it). False for an unknown serial or a failure (*failed).
  virtual bool UpdateTokenAtomically(
      std::string_view serial,
      const std::function<std::optional<TokenState>(const TokenRow&)>& decide, bool* failed) = 0;
  // Clears the lock and the failure count; false for an unknown serial or a failure.
  virtual bool Unlock(std::string_view serial, bool* failed) = 0;

  virtual bool InsertExchangeKey(const ExchangeKeyRow& key) = 0;
  virtual std::optional<ExchangeKeyRow> FindExchangeKey(std::string_view id, bool* failed) = 0;

  // Removes exchange keys no session can use any more.
  virtual bool Purge(std::int64_t nowMillis) = 0;

  // Proves the database takes a durable write now: one row updated in a transaction, waiting at
  // most `budgetMillis` for locks. False, with the database's reason in *error, otherwise.
  virtual bool Heartbeat(std::int64_t nowMillis, int budgetMillis, std::string* error) = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..." (a libpq connection URI).
enum class DatabaseKind { kSqlite, kPostgres };
struct DatabaseUrl {
  DatabaseKind kind = DatabaseKind::kSqlite;
  std::string target;  // the file path, or the whole URI for libpq
};
std::optional<DatabaseUrl> ParseDatabaseUrl(std::string_view url, std::string* error);

// Connects (and for SQLite creates the file, mode 0600); nothing with *error on failure.
std::unique_ptr<Database> OpenDatabase(const DatabaseUrl& url, std::string* error);
std::unique_ptr<Database> OpenSqliteDatabase(const std::string& path, std::string* error);
std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri, std::string* error);

}  // namespace ravo::server
