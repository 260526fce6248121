// SPDX-License-Identifier: Apache-2.0
#pragma once

// A store in a fresh folder on the real disk, as the benchmarks measure it: the Linux file system,
// one permanent adapter and a fixed clock. The folder goes with the object.

#include <memory>
#include <string>

#include "FakeNetAdapters.h"
#include "FixedClock.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "store/TokenStore.h"

namespace ravo::bench {

class BenchDisk {
 public:
  BenchDisk();
  ~BenchDisk();
  BenchDisk(const BenchDisk&) = delete;
  BenchDisk& operator=(const BenchDisk&) = delete;

  const AppPaths& Paths() const { return paths_; }
  FileSystem& Files() { return *files_; }
  FakeNetAdapters& Adapters() { return adapters_; }
  FixedClock& Clock() { return clock_; }
  std::unique_ptr<TokenStore> MakeTokenStore();

 private:
  AppPaths paths_;
  std::unique_ptr<FileSystem> files_;
  FakeNetAdapters adapters_;
  FixedClock clock_{1'781'000'000'000, 9 * 3600};
};

}  // namespace ravo::bench
