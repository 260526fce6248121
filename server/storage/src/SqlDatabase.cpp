// SPDX-License-Identifier: Apache-2.0
#include <charconv>

#include "server/Database.h"
#include "server/SqlConnection.h"

namespace ravo::server {
namespace {

// Each entry brings the schema from its index to the next version; never edit a shipped one,
// add the next. Types and statements read the same in SQLite and PostgreSQL.
constexpr const char* kMigrations[][8] = {
    {
        "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE tokens (serial TEXT PRIMARY KEY, service TEXT NOT NULL,"
        " sealed_seed TEXT NOT NULL, hwinfo TEXT NOT NULL, issued_at BIGINT NOT NULL,"
        " last_minute BIGINT NOT NULL DEFAULT -1, last_counter INTEGER NOT NULL DEFAULT -1,"
        " fail_count INTEGER NOT NULL DEFAULT 0, locked INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE exchange_keys (id TEXT PRIMARY KEY, sealed_key TEXT NOT NULL,"
        " n TEXT NOT NULL, e TEXT NOT NULL, expires_ms BIGINT NOT NULL)",
        "CREATE TABLE sessions (id TEXT PRIMARY KEY, service TEXT NOT NULL,"
        " server_nonce TEXT NOT NULL, key_id TEXT NOT NULL, client_address TEXT NOT NULL,"
        " expires_ms BIGINT NOT NULL)",
        "CREATE INDEX sessions_by_address ON sessions (client_address, expires_ms)",
        "CREATE INDEX sessions_by_expiry ON sessions (expires_ms)",
        "CREATE INDEX exchange_keys_by_expiry ON exchange_keys (expires_ms)",
        nullptr,
    },
    {
        // Sessions are sealed into their identifiers now; the token records which one made it.
        "DROP TABLE sessions",
        "ALTER TABLE tokens ADD COLUMN session_digest TEXT",
        "CREATE UNIQUE INDEX tokens_by_session ON tokens (session_digest)",
        "CREATE TABLE heartbeat (id INTEGER PRIMARY KEY, beat_ms BIGINT NOT NULL)",
        "INSERT INTO heartbeat (id, beat_ms) VALUES (1, 0)",
        nullptr,
    },
};
// This is the count of migration entries. Version 0 is an empty database, and after running
// entries 0 and 1 the schema stands at version 2.
constexpr int kLatestVersion = static_cast<int>(std::size(kMigrations));

// NULL or unparsable text yields 0. from_chars stops at the first non-digit, so "12x" reads as 12.
std::int64_t ToInt(const std::optional<std::string>& text) {
  std::int64_t v = 0;
  if (text)
    std::from_chars(text->data(), text->data() + text->size(), v);
  return v;
}

// NULL becomes the empty string. This is how a token stored with a NULL session_digest comes back
// with an empty sessionDigest.
std::string ToText(const std::optional<std::string>& text) {
  return text.value_or("");
}

class SqlDatabase : public Database {
 public:
  // The dialect is fixed here once. Every later choice between PostgreSQL and SQLite statements
  // reads postgres_.
  explicit SqlDatabase(std::unique_ptr<SqlConnection> sql)
      : sql_(std::move(sql)), postgres_(sql_->Dialect() == SqlDialect::kPostgres) {}

  // All migration work runs in a single transaction. Any failing statement goes through Fail,
  // which rolls back both the schema changes and the version row together.
  bool Migrate(std::string* error) override {
    if (!Begin()) {
      *error = "cannot start the schema migration: " + last_;
      return false;
    }
    // Several processes may start at once on one database; the first migrates, the others wait.
    if (postgres_ && !Run("SELECT pg_advisory_xact_lock(724601)"))
      return Fail(error);
    if (!Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
      return Fail(error);
    const SqlResult current = sql_->Exec("SELECT MAX(version) FROM schema_version");
    if (!current.ok) {
      last_ = current.error;
      return Fail(error);
    }
    // MAX over an empty table returns one row holding NULL, which ToInt turns into 0, so a fresh
    // database starts from kMigrations[0]. A database at version 1 runs only kMigrations[1].
    const int version = current.rows.empty() ? 0 : static_cast<int>(ToInt(current.rows[0][0]));
    // A schema newer than this program knows is refused untouched. Older code cannot tell what the
    // later migrations changed.
    if (version > kLatestVersion) {
      Rollback();
      *error = "the database has schema version " + std::to_string(version) +
               ", newer than this program's " + std::to_string(kLatestVersion);
      return false;
    }
    for (int v = version; v < kLatestVersion; ++v) {
      // Each entry is an array of 8 pointers, and aggregate initialisation sets the unlisted ones
      // to nullptr. An entry therefore ends at its first nullptr and can hold at most 7
      // statements.
      for (const char* const* statement = kMigrations[v]; *statement != nullptr; ++statement) {
        if (!Run(*statement))
          return Fail(error);
      }
    }
    // The version row is rewritten only when a migration ran. The DELETE before the INSERT keeps
    // exactly one row in schema_version.
    if (version < kLatestVersion && (!Run("DELETE FROM schema_version") ||
                                     !Run("INSERT INTO schema_version (version) VALUES ($1)",
                                          {std::int64_t{kLatestVersion}}))) {
      return Fail(error);
    }
    if (!Run("COMMIT"))
      return Fail(error);
    return true;
  }

  // Returns -1 when the query fails, for example on a database where Migrate has not yet created
  // schema_version.
  int SchemaVersion() override {
    const SqlResult r = sql_->Exec("SELECT MAX(version) FROM schema_version");
    return r.ok && !r.rows.empty() ? static_cast<int>(ToInt(r.rows[0][0])) : -1;
  }

  bool Ping() override { return sql_->Exec("SELECT 1").ok; }

  // If *failed is false and nothing is returned, the setting is simply absent.
  std::optional<std::string> Setting(std::string_view name, bool* failed) override {
    const SqlResult r =
        sql_->Exec("SELECT value FROM settings WHERE name = $1", {std::string(name)});
    *failed = !r.ok;
    if (!r.ok || r.rows.empty())
      return std::nullopt;
    return ToText(r.rows[0][0]);
  }

  // When the name already exists, ON CONFLICT keeps the stored value and the call still returns
  // true. A caller that needs the winning value must read it back with Setting.
  bool InitSetting(std::string_view name, std::string_view value) override {
    Durable(true);
    return Run("INSERT INTO settings (name, value) VALUES ($1, $2) ON CONFLICT DO NOTHING",
               {std::string(name), std::string(value)});
  }

  // NULLIF stores an empty sessionDigest as NULL. The unique index on session_digest allows any
  // number of NULLs in both engines, so tokens without a session never collide with each other.
  InsertResult InsertToken(const TokenRow& t) override {
    Durable(true);
    const SqlResult r = sql_->Exec(
        "INSERT INTO tokens (serial, service, sealed_seed, hwinfo, issued_at, session_digest)"
        " VALUES ($1, $2, $3, $4, $5, NULLIF($6, '')) ON CONFLICT DO NOTHING",
        {t.serial, t.service, t.sealedSeed, t.hwInfoHex, t.issuedAt, t.sessionDigest});
    if (!r.ok)
      return InsertResult::kFailed;
    // One affected row means the token was written. Zero rows means ON CONFLICT hit either the
    // serial's primary key or the session_digest unique index.
    if (r.affected == 1)
      return InsertResult::kInserted;
    // Which key stood in the way: a session that already issued ends the exchange, a serial
    // drawn twice is drawn again.
    const SqlResult used =
        sql_->Exec("SELECT 1 FROM tokens WHERE session_digest = $1", {t.sessionDigest});
    if (!used.ok)
      return InsertResult::kFailed;
    return used.rows.empty() ? InsertResult::kDuplicate : InsertResult::kSessionUsed;
  }

  std::optional<TokenRow> FindToken(std::string_view serial, bool* failed) override {
    return SelectToken(serial, false, failed);
  }

  bool UpdateTokenAtomically(
      std::string_view serial,
      const std::function<std::optional<TokenState>(const TokenRow&)>& decide,
      bool* failed) override {
    // *failed starts as true so that every failing exit reports a database failure. Only the
    // unknown-serial path replaces it with selectFailed, which is false there.
    Durable(true);
    *failed = true;
    if (!Begin())
      return false;
    bool selectFailed = false;
    // FOR UPDATE is added only on PostgreSQL, where it locks the row until the transaction ends.
    // On SQLite, BEGIN IMMEDIATE already holds the database's write lock.
    const std::optional<TokenRow> row = SelectToken(serial, postgres_, &selectFailed);
    if (!row) {
      Rollback();
      *failed = selectFailed;
      return false;
    }
    // `decide` runs while the lock is held. When it returns nothing, no UPDATE is issued, but
    // COMMIT still ends the transaction.
    const std::optional<TokenState> next = decide(*row);
    if (next &&
        !Run("UPDATE tokens SET last_minute = $1, last_counter = $2, fail_count = $3,"
             " locked = $4 WHERE serial = $5",
             {next->lastMinute, std::int64_t{next->lastCounter}, std::int64_t{next->failCount},
              std::int64_t{next->locked ? 1 : 0}, std::string(serial)})) {
      Rollback();
      return false;
    }
    // If COMMIT fails, the ROLLBACK makes sure no transaction stays open on this connection.
    if (!Run("COMMIT")) {
      Rollback();
      return false;
    }
    *failed = false;
    return true;
  }

  // This runs without a transaction. Both engines count rows the UPDATE matched, so unlocking a
  // token that is not locked still returns true. An unknown serial matches no row and returns
  // false with *failed false.
  bool Unlock(std::string_view serial, bool* failed) override {
    Durable(true);
    const SqlResult r = sql_->Exec("UPDATE tokens SET locked = 0, fail_count = 0 WHERE serial = $1",
                                   {std::string(serial)});
    *failed = !r.ok;
    return r.ok && r.affected == 1;
  }

  // Exchange keys are written without a flush. If the id already exists, the first row stays and
  // the call still returns true.
  bool InsertExchangeKey(const ExchangeKeyRow& k) override {
    Durable(false);
    return Run(
        "INSERT INTO exchange_keys (id, sealed_key, n, e, expires_ms) VALUES ($1, $2, $3,"
        " $4, $5) ON CONFLICT DO NOTHING",
        {k.id, k.sealedKey, k.nText, k.eText, k.expiresMillis});
  }

  // The row is returned whether or not expiresMillis has already passed.
  std::optional<ExchangeKeyRow> FindExchangeKey(std::string_view id, bool* failed) override {
    const SqlResult r =
        sql_->Exec("SELECT id, sealed_key, n, e, expires_ms FROM exchange_keys WHERE id = $1",
                   {std::string(id)});
    *failed = !r.ok;
    if (!r.ok || r.rows.empty())
      return std::nullopt;
    const SqlRow& row = r.rows[0];
    return ExchangeKeyRow{ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3]),
                          ToInt(row[4])};
  }

  bool Purge(std::int64_t nowMillis) override {
    Durable(false);
    // The comparison uses <=, so a key whose expiry equals nowMillis is deleted as well.
    return Run("DELETE FROM exchange_keys WHERE expires_ms <= $1", {nowMillis});
  }

  bool Heartbeat(std::int64_t nowMillis, int budgetMillis, std::string* error) override {
    Durable(true);
    const std::string budget = std::to_string(budgetMillis);
    // A lock held elsewhere must answer "unavailable" within the budget, not after the usual
    // wait; the budget lasts for this transaction only.
    if (!postgres_)
      Run("PRAGMA busy_timeout = " + budget);
    bool ok = Begin();
    if (ok && postgres_) {
      // SET LOCAL expires when the transaction ends, by COMMIT or by ROLLBACK, so later statements
      // get the normal timeouts back.
      ok = Run("SET LOCAL lock_timeout = " + budget) &&
           Run("SET LOCAL statement_timeout = " + budget);
    }
    // The row with id 1 comes from migration 1. An UPDATE that matches no row still counts as
    // success here.
    ok = ok && Run("UPDATE heartbeat SET beat_ms = $1 WHERE id = 1", {nowMillis}) && Run("COMMIT");
    // last_ holds the message of whichever step failed: the BEGIN, a SET, the UPDATE or the
    // COMMIT.
    if (!ok) {
      *error = last_;
      Rollback();
    }
    if (!postgres_)
      Run("PRAGMA busy_timeout = " + std::to_string(kSqliteBusyTimeoutMillis));
    return ok;
  }

 private:
  // The result rows are discarded. A failure's message is kept in last_ for Fail and Heartbeat to
  // report.
  bool Run(std::string_view sql, const std::vector<SqlParam>& params = {}) {
    const SqlResult r = sql_->Exec(sql, params);
    if (!r.ok)
      last_ = r.error;
    return r.ok;
  }
  // Tokens and their verification state must survive a power cut once committed; exchange keys
  // live two minutes and are not worth a flush to the disk each. A later durable
  // commit flushes what came before it too.
  void Durable(bool durable) {
    // durable_ starts empty, so the first call always issues the statement. If that statement
    // fails, durable_ stays as it was and the next call tries again.
    if (durable_ == durable)
      return;
    const char* statement =
        postgres_ ? (durable ? "SET synchronous_commit = on" : "SET synchronous_commit = off")
                  : (durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    if (Run(statement))
      durable_ = durable;
  }
  // SQLite takes the write lock at once, so two writers never both read and then collide.
  bool Begin() { return Run(postgres_ ? "BEGIN" : "BEGIN IMMEDIATE"); }
  // The result is ignored. Rollback is also called on paths where no transaction may be open, and
  // there a failed ROLLBACK changes nothing.
  void Rollback() { sql_->Exec("ROLLBACK"); }
  // The message prefix speaks of the schema, so only Migrate uses this helper.
  bool Fail(std::string* error) {
    *error = "cannot create or migrate the schema: " + last_;
    Rollback();
    return false;
  }

  std::optional<TokenRow> SelectToken(std::string_view serial, bool forUpdate, bool* failed) {
    std::string sql =
        "SELECT serial, service, sealed_seed, hwinfo, issued_at, last_minute, last_counter,"
        " fail_count, locked, session_digest FROM tokens WHERE serial = $1";
    // This adds the row lock that UpdateTokenAtomically needs on PostgreSQL.
    if (forUpdate)
      sql += " FOR UPDATE";
    const SqlResult r = sql_->Exec(sql, {std::string(serial)});
    *failed = !r.ok;
    if (!r.ok || r.rows.empty())
      return std::nullopt;
    const SqlRow& row = r.rows[0];
    TokenRow t;
    t.serial = ToText(row[0]);
    t.service = ToText(row[1]);
    t.sealedSeed = ToText(row[2]);
    t.hwInfoHex = ToText(row[3]);
    t.issuedAt = ToInt(row[4]);
    t.lastMinute = ToInt(row[5]);
    t.lastCounter = static_cast<int>(ToInt(row[6]));
    t.failCount = static_cast<int>(ToInt(row[7]));
    // locked is stored as an INTEGER, and any value other than 0 counts as locked.
    t.locked = ToInt(row[8]) != 0;
    t.sessionDigest = ToText(row[9]);
    return t;
  }

  std::unique_ptr<SqlConnection> sql_;
  const bool postgres_;
  std::optional<bool> durable_;
  std::string last_;
};

}  // namespace

// A bare "sqlite:" is refused because its path would be empty. "sqlite:/srv/issuer.db" yields the
// target "/srv/issuer.db". PostgreSQL URIs are kept whole for libpq.
std::optional<DatabaseUrl> ParseDatabaseUrl(std::string_view url, std::string* error) {
  if (url.starts_with("sqlite:") && url.size() > 7)
    return DatabaseUrl{DatabaseKind::kSqlite, std::string(url.substr(7))};
  if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
    return DatabaseUrl{DatabaseKind::kPostgres, std::string(url)};
  *error = "must be sqlite:PATH or a postgresql:// connection URI";
  return std::nullopt;
}

std::unique_ptr<Database> OpenSqliteDatabase(const std::string& path, std::string* error) {
  auto sql = ConnectSqlite(path, error);
  return sql ? std::make_unique<SqlDatabase>(std::move(sql)) : nullptr;
}

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri, std::string* error) {
  auto sql = ConnectPostgres(uri, error);
  return sql ? std::make_unique<SqlDatabase>(std::move(sql)) : nullptr;
}

std::unique_ptr<Database> OpenDatabase(const DatabaseUrl& url, std::string* error) {
  return url.kind == DatabaseKind::kSqlite ? OpenSqliteDatabase(url.target, error)
                                           : OpenPostgresDatabase(url.target, error);
}

}  // namespace ravo::server
