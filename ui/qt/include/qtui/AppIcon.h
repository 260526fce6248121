// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace ravo {

// Writes the program's icon (IconPicture, transparent outside its disc and smoothed at the
// edges) as a side x side PNG. Needs no running application.
bool SaveIconPng(int side, const std::string& path);

}  // namespace ravo
