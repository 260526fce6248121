// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/AppContext.h"
#include "store/TokenStore.h"

namespace ravo {

// The list's "비밀번호 변경": runs the change screen, re-keys the main store from the current PIN
// to the new one and says how it went. `currentPin` becomes the new PIN once the store is under
// it; a cancelled screen changes nothing and says nothing.
void ChangePinStep(AppContext& ctx, TokenStore& store, std::u16string& currentPin);

}  // namespace ravo
