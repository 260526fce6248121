// SPDX-License-Identifier: Apache-2.0
// Runs fuzz inputs without libFuzzer: each argument is a file, or a folder whose regular files
// are all run (in name order, so a failure is reproducible). Arguments starting with "-" are
// libFuzzer options and are ignored, so the same command line works with either build.
// Each input is copied into a heap block of exactly its size, so that a read past its end is
// caught by AddressSanitizer just as under libFuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> content((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const std::size_t size = content.size();
  // Exactly `size` bytes, none for an empty input: any read beyond is out of bounds.
  const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
  std::copy(content.begin(), content.end(), data.get());
  LLVMFuzzerTestOneInput(data.get(), size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t ran = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-"))
      continue;
    const std::filesystem::path path(arg);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        if (entry.is_regular_file())
          files.push_back(entry.path());
      }
      if (ec) {
        std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), ec.message().c_str());
        return 1;
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        if (!RunFile(file))
          return 1;
        ++ran;
      }
    } else if (std::filesystem::is_regular_file(path, ec)) {
      if (!RunFile(path))
        return 1;
      ++ran;
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("ran %zu inputs\n", ran);
  // Replaying nothing would pass silently forever; an empty corpus is a mistake.
  return ran > 0 ? 0 : 1;
}
