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
// `line` safe to hand to a terminal: every C0 control but tab (a line holds no newline of the
// layout), DEL, every C1 control (U+0080-U+009F) and every byte that is not UTF-8 becomes "?".
// Service names and error texts come from the issuing server; an escape sequence in one would
// otherwise retitle the window, clear the screen or hide what follows.
std::string Visible(std::string_view line);
// The answer to a line that means nothing here: `? "typed": offers`, or `? offers` when what was
// typed must not be shown again (it may be a PIN).
std::string Complaint(const std::string* typed, std::string_view offers);

}  // namespace ravo
