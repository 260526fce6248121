// SPDX-License-Identifier: Apache-2.0
#include "QtFixture.h"

namespace ravo::testing {

const TextTable& WindowLanguage() {
  return KoreanTexts();
}

}  // namespace ravo::testing
