// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "app/Message.h"

namespace ravo {

// Exit statuses: a user's own quit and the orderly end are 0; every end after a failure is 1, so
// that a script never mistakes a failure for success.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// The quit question with Yes/No and the question icon; true for Yes.
bool ConfirmQuit(MessageBoxes& boxes);

}  // namespace ravo
