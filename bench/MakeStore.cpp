// SPDX-License-Identifier: Apache-2.0
// Writes a store of N services under the benchmark PIN into a root folder, bound to this machine,
// for memory runs of the token: ravo_bench_makestore --root DIR [--count N] [--no-logos]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchStore.h"
#include "platform/Linux.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
  std::string root;
  int count = 5000;
  bool logos = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--count" && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else if (arg == "--no-logos") {
      logos = false;
    } else {
      root.clear();
      break;
    }
  }
  if (root.empty() || count < 0) {
    std::fprintf(stderr, "usage: ravo_bench_makestore --root DIR [--count N] [--no-logos]\n");
    return 2;
  }
  using namespace ravo;
  auto files = MakeLinuxFileSystem();
  auto adapters = MakeLinuxNetAdapters();
  auto clock = MakeSystemClock();
  const AppPaths paths{root};
  files->CreateDirectory(root, kStoreDirectoryMode);
  TokenStore store(*files, *adapters, *clock, paths.StoreDirectory(), paths.IconDirectory());
  if (!bench::MakeStore(*files, store, PinKey(std::string_view(bench::kPinDigits)), count, logos)) {
    std::fprintf(stderr, "ravo_bench_makestore: could not write the store under %s\n",
                 root.c_str());
    return 1;
  }
  std::printf("%d services under %s, PIN %s\n", count, root.c_str(), bench::kPinDigits);
  return 0;
}
