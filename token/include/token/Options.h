// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Geometry.h"
#include "app/TextTable.h"

namespace ravo {

// The command line; see UsageText and ParseOptions.
struct ProgramOptions {
  bool text = false;
  std::string root;    // empty: the default data folder
  std::string server;  // empty: the issuing server compiled in
  std::string caFile;  // empty: https servers are checked against the system's CAs
  Size screen{240, 320};
  std::string screenshots;
  int lockAfter = 300;               // seconds without a key before the PIN is asked again; 0 never
  std::optional<Language> language;  // nothing: the locale's
  bool allowCoreDumps = false;       // a crash may leave a core file holding the PIN and keys
  bool help = false;
  bool version = false;
};

// Nothing, with a one-line reason in `error`, when the arguments are not usable.
std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string& error);

std::string UsageText();

}  // namespace ravo
