// SPDX-License-Identifier: Apache-2.0
#include "BenchDisk.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/Linux.h"

namespace ravo::bench {
namespace {

std::string MakeTemporaryRoot() {
  // mkdtemp replaces the trailing XXXXXX in place, so `pattern` becomes the created folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "ravo-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

BenchDisk::BenchDisk() : paths_{MakeTemporaryRoot()}, files_(MakeLinuxFileSystem()) {
  // The one adapter every store made here sees.
  adapters_.Add(2, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
}

BenchDisk::~BenchDisk() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(paths_.root, ec);
}

// Each call makes a new store over the same file system, adapters and clock. BenchDisk owns these,
// so it must outlive the store.
std::unique_ptr<TokenStore> BenchDisk::MakeTokenStore() {
  return std::make_unique<TokenStore>(*files_, adapters_, clock_, paths_.StoreDirectory(),
                                      paths_.IconDirectory());
}

}  // namespace ravo::bench
