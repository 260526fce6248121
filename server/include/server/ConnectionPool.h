// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "server/Database.h"

namespace ravo::server {

// A few connections shared by the request threads: each lease holds one for one piece of work.
class ConnectionPool {
 public:
  // all_ owns every connection for the pool's life; idle_ holds pointers to the ones not leased,
  // so at the start every connection is idle.
  explicit ConnectionPool(std::vector<std::unique_ptr<Database>> connections)
      : all_(std::move(connections)) {
    for (auto& c : all_)
      idle_.push_back(c.get());
  }

  class Lease {
   public:
    Lease(ConnectionPool& pool, Database* db) : pool_(pool), db_(db) {}
    // The destructor gives the connection back, so a lease's scope is its use; with copying
    // deleted, one connection cannot be returned twice.
    ~Lease() { pool_.Return(db_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_; }

   private:
    ConnectionPool& pool_;
    Database* db_;
  };

  Lease Acquire() {
    std::unique_lock lock(mutex_);
    // Waits, with no time limit, until some lease ends; a pool built with no connections never
    // returns from here.
    available_.wait(lock, [this] { return !idle_.empty(); });
    Database* db = idle_.back();
    idle_.pop_back();
    return Lease(*this, db);
  }

 private:
  void Return(Database* db) {
    {
      const std::lock_guard lock(mutex_);
      idle_.push_back(db);
    }
    // Notifies after the lock is released, so the woken waiter does not block at once on the
    // mutex.
    available_.notify_one();
  }

  std::vector<std::unique_ptr<Database>> all_;
  std::vector<Database*> idle_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace ravo::server
