// SPDX-License-Identifier: Apache-2.0
#include "server/Storage.h"

namespace ravo::server {

// For example, --data /srv/d alone gives sqlite:/srv/d/issuer.db and /srv/d/master.key, and
// usesDataDirectory is true.
StoragePlaces PlacesOf(const ParsedOptions& options) {
  const auto option = [&options](std::string_view name) -> std::optional<std::string> {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  StoragePlaces places;
  places.dataDirectory = option("--data").value_or(kDefaultDataDirectory);
  const auto db = option("--db");
  const auto key = option("--master-key");
  places.databaseUrl = db.value_or("sqlite:" + places.dataDirectory + "/issuer.db");
  places.masterKeyPath = key.value_or(places.dataDirectory + "/master.key");
  // False only when both --db and --master-key are given. In that case the data folder is never
  // created.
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
  // The folder, with owner-only mode 0700, is made only when creating and when a default path
  // still points into it.
  if (create && places.usesDataDirectory && !files.CreateDirectory(places.dataDirectory, 0700)) {
    *error = "cannot create the data folder " + places.dataDirectory;
    return nullptr;
  }
  if (url->kind == DatabaseKind::kSqlite) {
    // Without create, a missing SQLite file is reported instead of being opened.
    if (!create && !files.Status(url->target)) {
      *error = "no database at " + url->target;
      return nullptr;
    }
    // SQLite lets one writer in at a time anyway; one connection keeps its waits in our queue.
    connections = 1;
  }
  std::vector<std::unique_ptr<Database>> all;
  for (int i = 0; i < connections; ++i) {
    std::unique_ptr<Database> db = OpenDatabase(*url, error);
    if (!db)
      return nullptr;
    // Migrate runs once, on the first connection, before the others open. Any failure returns
    // nullptr, and the connections already in all are destroyed with the vector.
    if (i == 0 && !db->Migrate(error))
      return nullptr;
    all.push_back(std::move(db));
  }
  return std::make_unique<ConnectionPool>(std::move(all));
}

std::unique_ptr<Vault> OpenVault(const StoragePlaces& places, ConnectionPool& pool, bool create,
                                 FileSystem& files, RandomSource& random, std::string* error) {
  std::optional<Bytes> key = LoadMasterKey(files, places.masterKeyPath, create, random, error);
  if (!key)
    return nullptr;
  auto vault = std::make_unique<Vault>(std::move(*key), random);
  const auto lease = pool.Acquire();
  // Holds one pool connection while the loaded key is checked; the lease returns it when this
  // function returns.
  if (!vault->CheckAgainst(*lease, places.masterKeyPath, error))
    return nullptr;
  return vault;
}

}  // namespace ravo::server
