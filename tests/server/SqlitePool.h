// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/ConnectionPool.h"

namespace ravo::server {

// A pool of one connection to a new SQLite database at `path`, its schema in place, as `serve`
// opens one.
inline std::unique_ptr<ConnectionPool> SqlitePool(const std::string& path) {
  std::string error;
  auto db = OpenSqliteDatabase(path, &error);
  EXPECT_TRUE(db && db->Migrate(&error)) << error;
  std::vector<std::unique_ptr<Database>> all;
  all.push_back(std::move(db));
  return std::make_unique<ConnectionPool>(std::move(all));
}

}  // namespace ravo::server
