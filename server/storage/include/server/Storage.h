// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "server/ConnectionPool.h"
#include "server/Vault.h"

namespace ravo::server {

inline constexpr char kDefaultDataDirectory[] = "ravo-issuer-data";

// Where the commands find their data, from --data, --db and --master-key.
struct StoragePlaces {
  std::string dataDirectory;
  std::string databaseUrl;         // default sqlite:DATA/issuer.db
  std::string masterKeyPath;       // default DATA/master.key
  bool usesDataDirectory = false;  // the database or the key is inside it
};
StoragePlaces PlacesOf(const std::optional<std::string>& data, const std::optional<std::string>& db,
                       const std::optional<std::string>& masterKey);

// Opens the database with `connections` connections and brings its schema up to date. With
// `create`, a missing data folder (mode 0700) and SQLite file are made; without, a missing SQLite
// file is an error, so a mistyped --data does not answer "unknown" for every serial.
std::unique_ptr<ConnectionPool> OpenStorage(const StoragePlaces& places, bool create,
                                            int connections, FileSystem& files, std::string* error);

// The master key (created when `create` and absent), checked against the database.
std::unique_ptr<Vault> OpenVault(const StoragePlaces& places, ConnectionPool& pool, bool create,
                                 FileSystem& files, RandomSource& random, std::string* error);

}  // namespace ravo::server
