// SPDX-License-Identifier: Apache-2.0
// Build-time tool: writes the program's icon as PNG files for the hicolor theme,
//   ravo_make_icons OUTDIR NAME SIZE...   ->   OUTDIR/<SIZE>x<SIZE>/apps/NAME.png
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qtui/AppIcon.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ravo_make_icons OUTDIR NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (int i = 3; i < argc; ++i) {
    const int side = std::atoi(argv[i]);
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const std::filesystem::path dir = out / size / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string file = (dir / (std::string(argv[2]) + ".png")).string();
    if (side <= 0 || !ravo::SaveIconPng(side, file)) {
      std::fprintf(stderr, "ravo_make_icons: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
