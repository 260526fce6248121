// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace ravo {

// The handset's "\Program Files\RAVO" is a root directory here.
struct AppPaths {
  std::string root;

  std::string AppDirectory() const { return root; }
  std::string StoreDirectory() const { return root + "/res"; }
  std::string IconDirectory() const { return root + "/ico"; }
};

// $XDG_DATA_HOME/ravo, else ~/.local/share/ravo, the home folder taken from $HOME or, when that
// is unset or not absolute, from the user database. Empty when neither names one.
std::string DefaultRoot();

}  // namespace ravo
