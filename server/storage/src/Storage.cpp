// SPDX-License-Identifier: Apache-2.0
#include "server/Storage.h"

namespace ravo::server {

StoragePlaces PlacesOf(const std::optional<std::string>& data, const std::optional<std::string>& db,
                       const std::optional<std::string>& key) {
  StoragePlaces places;
  // With no options given, the paths become "ravo-issuer-data",
  // "sqlite:ravo-issuer-data/issuer.db" and "ravo-issuer-data/master.key".
  places.dataDirectory = data.value_or(kDefaultDataDirectory);
  places.databaseUrl = db.value_or("sqlite:" + places.dataDirectory + "/issuer.db");
  places.masterKeyPath = key.value_or(places.dataDirectory + "/master.key");
  // The flag is false only when both --db and --master-key are given, because then nothing
  // defaults into the data folder.
  places.usesDataDirectory = !db || !key;
  return places;
}

std::unique_ptr<ConnectionPool> OpenStorage(const StoragePlaces& places, bool create,
                                            int connections, FileSystem& files,
                                            std::string* error) {
  const std::optional<DatabaseUrl> url = ParseDatabaseUrl(places.databaseUrl, error);
  if (!url) {
    *error = "--db " + *error;
    return nullptr;
  }
  // The folder is made only when creating and only when a default path lies inside it.
  if (create && places.usesDataDirectory && !files.CreateDirectory(places.dataDirectory, 0700)) {
    *error = "cannot create the data folder " + places.dataDirectory;
    return nullptr;
  }
  if (url->kind == DatabaseKind::kSqlite) {
    // The check is on the SQLite file itself, so an existing but empty data folder is still
    // refused.
    if (!create && !files.Status(url->target)) {
      *error = "no database at " + url->target;
      return nullptr;
    }
    // SQLite lets one writer in at a time anyway; one connection keeps its waits in our queue.
    connections = 1;
  }
  std::vector<std::unique_ptr<Database>> all;
  // Only the first connection migrates, so the rest open against a current schema. An early return
  // destroys the connections already opened in `all`.
  for (int i = 0; i < connections; ++i) {
    std::unique_ptr<Database> db = OpenDatabase(*url, error);
    if (!db)
      return nullptr;
    if (i == 0 && !db->Migrate(error))
      return nullptr;
    all.push_back(std::move(db));
  }
  return std::make_unique<ConnectionPool>(std::move(all));
}

std::unique_ptr<Vault> OpenVault(const StoragePlaces& places, ConnectionPool& pool, bool create,
                                 FileSystem& files, RandomSource& random, std::string* error) {
  // The database is consulted only when creating and the key file is missing. In every other case,
  // LoadMasterKey and CheckAgainst decide.
  if (create && !files.Status(places.masterKeyPath)) {
    // A fresh key beside sealed seeds would only hide the real one: a "restore if missing" step
    // would then skip it, and every token would stay unreadable.
    std::optional<bool> hasKey;
    {
      // The block scope returns the connection to the pool before the second Acquire below.
      const auto lease = pool.Acquire();
      hasKey = Vault::DatabaseHasKey(*lease);
    }
    if (!hasKey) {
      *error = "cannot read the master key's check value from the database";
      return nullptr;
    }
    if (*hasKey) {
      *error = "no master key at " + places.masterKeyPath +
               ", but the database was set up with one; restore that key file (a new key "
               "cannot open the tokens already issued)";
      return nullptr;
    }
  }
  // LoadMasterKey writes a new key only when `create` is set. Without it, a missing file is an
  // error.
  std::optional<Bytes> key = LoadMasterKey(files, places.masterKeyPath, create, random, error);
  if (!key)
    return nullptr;
  auto vault = std::make_unique<Vault>(std::move(*key), random);
  const auto lease = pool.Acquire();
  // On the first run this stores the key's check value. On every later run the stored value must
  // open under this key.
  if (!vault->CheckAgainst(*lease, places.masterKeyPath, error))
    return nullptr;
  return vault;
}

}  // namespace ravo::server
