// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <unordered_map>

#include "server/SqlConnection.h"

namespace ravo::server {
namespace {

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  // Every cached statement is finalised before the handle is closed. sqlite3_close_v2 would
  // otherwise hold the connection open until they were.
  ~SqliteConnection() override {
    for (auto& [sql, stmt] : prepared_)
      sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  SqlDialect Dialect() const override { return SqlDialect::kSqlite; }

  SqlResult Exec(std::string_view sql, const std::vector<SqlParam>& params) override {
    SqlResult result;
    // The statements are a fixed few: each is compiled once per connection.
    sqlite3_stmt*& stmt = prepared_[std::string(sql)];
    if (stmt == nullptr && sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt,
                                              nullptr) != SQLITE_OK) {
      result.error = sqlite3_errmsg(db_);
      prepared_.erase(std::string(sql));
      return result;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the bound string does not need to outlive
      // this call. Parameter i binds to $i+1.
      if (const auto* text = std::get_if<std::string>(&params[i])) {
        sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(params[i]));
      }
    }
    int step = SQLITE_ROW;
    // Every column is read as text, whatever its stored type. SQL NULL gives a null pointer, which
    // becomes an empty optional in the row.
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
      SqlRow row;
      const int columns = sqlite3_column_count(stmt);
      for (int c = 0; c < columns; ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        if (text == nullptr) {
          row.emplace_back();
        } else {
          row.emplace_back(
              std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
      result.rows.push_back(std::move(row));
    }
    // Only SQLITE_DONE counts as success. A busy timeout or constraint error ends the loop with
    // that error, and the rows gathered so far are discarded with ok false.
    if (step == SQLITE_DONE) {
      result.ok = true;
      result.affected = sqlite3_changes64(db_);
    } else {
      result.error = sqlite3_errmsg(db_);
    }
    // Resetting and clearing leave the cached statement ready for its next call. Clearing also
    // keeps old bindings from reaching a later call that passes fewer parameters.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return result;
  }

 private:
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
};

}  // namespace

std::unique_ptr<SqlConnection> ConnectSqlite(const std::string& path, std::string* error) {
  // Created by us with the owner's rights only: the file holds sealed seeds, but still.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open or create the database file " + path;
    return nullptr;
  }
  ::close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    *error = "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kSqliteBusyTimeoutMillis);
  auto connection = std::make_unique<SqliteConnection>(db);
  // WAL lets readers and one writer work at once; FULL makes a committed token survive a
  // power loss.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
    const SqlResult r = connection->Exec(pragma, {});
    if (!r.ok) {
      *error = "cannot set up the database " + path + ": " + r.error;
      return nullptr;
    }
  }
  return connection;
}

}  // namespace ravo::server
