// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "server/Database.h"

namespace ravo::server {

// A few connections shared by the request threads: each lease holds one for one piece of work.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::vector<std::unique_ptr<Database>> connections)
      : all_(std::move(connections)) {
    for (auto& c : all_)
      idle_.push_back(c.get());
  }

  class Lease {
   public:
    Lease(ConnectionPool& pool, Database* db) : pool_(&pool), db_(db) {}
    ~Lease() {
      if (db_ != nullptr)
        pool_->Return(db_);
    }
    Lease(Lease&& other) noexcept : pool_(other.pool_), db_(std::exchange(other.db_, nullptr)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_; }

   private:
    ConnectionPool* pool_;
    Database* db_;
  };

  Lease Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty(); });
    return Take();
  }

  // Nothing when every connection stays busy for `wait`: a health check must answer in time.
  std::optional<Lease> TryAcquireFor(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, wait, [this] { return !idle_.empty(); }))
      return std::nullopt;
    return Take();
  }

 private:
  Lease Take() {
    Database* db = idle_.back();
    idle_.pop_back();
    return Lease(*this, db);
  }
  void Return(Database* db) {
    {
      const std::lock_guard lock(mutex_);
      idle_.push_back(db);
    }
    available_.notify_one();
  }

  std::vector<std::unique_ptr<Database>> all_;
  std::vector<Database*> idle_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace ravo::server
