// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "qtui/QtFrontEnd.h"

namespace ravo {

// Saves every screen, drawn with sample data in a throw-away root, as <directory>/<class>.png.
// Returns the program's exit status.
int SaveScreenshots(QtFrontEnd& frontEnd, const std::string& directory);

}  // namespace ravo
