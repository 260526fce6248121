// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace ravo {

// Narrow text in records and on the wire is code page 949 (Korean); screens hold UTF-16.
// Both conversions stop at the first NUL. Characters that have no form in the target are
// replaced by '?' (narrow) or U+FFFD (wide), never dropped silently.
std::u16string WideFromCp949(std::string_view narrow);
std::string Cp949FromWide(std::u16string_view wide);

// UTF-8 for terminals and file names, UTF-16 for screens.
std::string Utf8FromWide(std::u16string_view wide);
std::u16string WideFromUtf8(std::string_view utf8);

}  // namespace ravo
