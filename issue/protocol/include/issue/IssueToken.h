// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "app/Message.h"
#include "issue/Progress.h"
#include "platform/Platform.h"
#include "store/PinKey.h"
#include "store/TokenStore.h"

namespace ravo {

// Results of IssueToken; each failure's message has been shown when it returns.
inline constexpr int kIssueBadServiceCode = -1;
inline constexpr int kIssueE10 = -10;
inline constexpr int kIssueE11 = -11;
inline constexpr int kIssueE12 = -12;
inline constexpr int kIssueRejectedHello = -13;  // the server's own text, first exchange
inline constexpr int kIssueE20 = -20;
inline constexpr int kIssueE21 = -21;
inline constexpr int kIssueE23 = -23;
inline constexpr int kIssueRejectedNonce = -24;  // the server's own text, second exchange
inline constexpr int kIssueE30 = -30;            // the store could not write the records

// Issues one token: ClientHello, ClientNonce, then the key and service records and the logo.
// 0 once stored; a negative result after showing its message (the caller ends the program).
// Then, whatever the result, tells the user when the platform's clock and the last reply's Date
// are far apart.
int IssueToken(const Platform& platform, MessageBoxes& messages, std::string_view serverUrl,
               std::string_view serviceCode, const PinKey& pin, TokenStore& store,
               IssuanceProgress& progress);

}  // namespace ravo
