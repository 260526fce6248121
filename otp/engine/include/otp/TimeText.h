// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace ravo {

// Twelve digits YYYYMMDDhhmm naming a real calendar minute (Gregorian leap years); false, with a
// one-line reason in *error, for anything else. Operators type these, and catalogues hold them.
bool CheckTimeText(std::string_view text, std::string* error);

}  // namespace ravo
