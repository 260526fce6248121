// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ravo::server {

using SqlParam = std::variant<std::string, std::int64_t>;
using SqlRow = std::vector<std::optional<std::string>>;  // each column as text; NULL is nothing

struct SqlResult {
  bool ok = false;
  std::vector<SqlRow> rows;
  std::int64_t affected = 0;  // rows changed by INSERT, UPDATE or DELETE
  std::string error;
};

enum class SqlDialect { kSqlite, kPostgres };

// How long an SQLite statement waits for another process's lock before it fails.
inline constexpr int kSqliteBusyTimeoutMillis = 10'000;

// One connection to an SQL engine. Statements name their parameters $1, $2, ... in the order
// they first appear, which both engines read the same way.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual SqlDialect Dialect() const = 0;
  virtual SqlResult Exec(std::string_view sql, const std::vector<SqlParam>& params = {}) = 0;
};

std::unique_ptr<SqlConnection> ConnectSqlite(const std::string& path, std::string* error);
std::unique_ptr<SqlConnection> ConnectPostgres(const std::string& uri, std::string* error);

}  // namespace ravo::server
