// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/TextTable.h"

namespace ravo {

// A text as the Korean screens show it: the language of every double unless a test sets another.
inline std::u16string Korean(TextId id) {
  return std::u16string(KoreanTexts().Get(id));
}

}  // namespace ravo
