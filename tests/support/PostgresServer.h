// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace ravo::testing {

// A throw-away PostgreSQL server of the test's own: initdb into a temporary folder, listening
// only on a Unix socket there, stopped and removed at the end. Run as the `postgres` user when
// the tests run as root (the server refuses to run as root). Start() reports why it could not
// start; a test that needs it fails then, it does not skip.
class PostgresServer {
 public:
  PostgresServer() = default;
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Start(std::string* error);
  void Stop();

  // A libpq URI for a database on this server.
  std::string Uri(const std::string& database) const;
  bool CreateDatabase(const std::string& name, std::string* error);
  // pg_dump's SQL text of the database (its data included).
  std::string Dump(const std::string& database);
  // Runs one statement with psql; its output, unaligned, without headers.
  std::string Query(const std::string& database, const std::string& sql);

 private:
  std::string Tool(const std::string& name) const { return binDir_ + "/" + name; }

  std::string binDir_;
  std::string dir_;
  bool running_ = false;
};

// Where the server's programs are: pg_config's answer, else the newest /usr/lib/postgresql/*/bin.
std::string PostgresBinDir();

}  // namespace ravo::testing
