// SPDX-License-Identifier: Apache-2.0
#include <libpq-fe.h>

#include <cstdlib>

#include "server/SqlConnection.h"

namespace ravo::server {
namespace {

// ConnectPostgres installs this as the notice processor, so the server's notices are dropped and
// never printed to stderr.
void IgnoreNotice(void*, const char*) {
  // "relation already exists, skipping" and the like: nothing for the operator.
}

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
  ~PostgresConnection() override { PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  SqlDialect Dialect() const override { return SqlDialect::kPostgres; }

  // Transactions are tracked by the statement's prefix. A statement starting with "BEGIN" marks a
  // transaction open only when it succeeds. A statement starting with "COMMIT" or "ROLLBACK"
  // closes it whether it succeeds or fails.
  SqlResult Exec(std::string_view sql, const std::vector<SqlParam>& params) override {
    const bool begins = sql.starts_with("BEGIN");
    const bool ends = sql.starts_with("COMMIT") || sql.starts_with("ROLLBACK");
    if (PQstatus(conn_) != CONNECTION_OK) {
      // A dropped connection is mended at the next statement outside a transaction; inside one,
      // every statement fails until its end, so no write runs without the locks taken before.
      if (inTransaction_) {
        // A COMMIT or ROLLBACK sent over the lost connection still fails, but it clears the flag,
        // so the next statement is allowed to reset the connection.
        inTransaction_ = !ends;
        return SqlResult{false, {}, 0, "the connection to PostgreSQL was lost"};
      }
      // PQreset blocks while it reconnects. If it cannot reconnect, PQexecParams below fails, and
      // the message comes from PQerrorMessage.
      PQreset(conn_);
    }
    // Every parameter goes to the server as text, and integers are written in decimal. The
    // pointers in `values` point into `texts`, so `texts` must stay alive until PQexecParams
    // returns.
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const SqlParam& p : params) {
      if (const auto* text = std::get_if<std::string>(&p))
        texts.push_back(*text);
      else
        texts.push_back(std::to_string(std::get<std::int64_t>(p)));
    }
    std::vector<const char*> values;
    for (const std::string& t : texts)
      values.push_back(t.c_str());
    const std::string statement(sql);
    // The null type array lets the server infer each parameter's type. The final 0 asks for all
    // results in text form, which matches SqlRow's text columns.
    PGresult* res = PQexecParams(conn_, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    SqlResult result;
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      result.ok = true;
      const int rows = PQntuples(res);
      const int columns = PQnfields(res);
      for (int r = 0; r < rows; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(res, r, c))
            row.emplace_back();
          else
            row.emplace_back(std::string(PQgetvalue(res, r, c),
                                         static_cast<std::size_t>(PQgetlength(res, r, c))));
        }
        result.rows.push_back(std::move(row));
      }
      const char* affected = PQcmdTuples(res);
      // PQcmdTuples gives an empty string for commands that carry no row count, such as BEGIN or
      // CREATE TABLE, so those report 0.
      result.affected = affected != nullptr && *affected != '\0' ? std::atoll(affected) : 0;
    } else {
      // The message is taken from the connection, not from the result, and trailing newlines are
      // stripped so callers can embed it in their own text.
      result.error = PQerrorMessage(conn_);
      while (!result.error.empty() && result.error.back() == '\n')
        result.error.pop_back();
    }
    PQclear(res);
    if (begins && result.ok)
      inTransaction_ = true;
    if (ends)
      inTransaction_ = false;
    return result;
  }

 private:
  PGconn* conn_;
  bool inTransaction_ = false;
};

}  // namespace

// On failure PQfinish still runs, freeing a connection object that exists but is not usable. A
// null connection means libpq could not allocate one.
std::unique_ptr<SqlConnection> ConnectPostgres(const std::string& uri, std::string* error) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    std::string why = conn ? PQerrorMessage(conn) : "no memory";
    while (!why.empty() && why.back() == '\n')
      why.pop_back();
    *error = "cannot connect to PostgreSQL: " + why;
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  return std::make_unique<PostgresConnection>(conn);
}

}  // namespace ravo::server
