// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text helpers the terminal's renderer and input parser share.

#include <string>
#include <string_view>
#include <vector>

namespace ravo {

std::string Utf8(std::u16string_view text);
// Splits at "\n"; an empty text gives no line.
void AppendLines(std::vector<std::string>& out, std::u16string_view text);
std::string Trim(const std::string& s);
std::string Lower(std::string s);
bool AllDigits(const std::string& s);
// "label (id)", or the label alone for an inert key (id 0).
std::string LabelWithId(std::u16string_view label, int id);

}  // namespace ravo
