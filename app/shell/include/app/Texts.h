// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "app/Message.h"

namespace ravo {

// Exit statuses: a user's own quit and the orderly end are 0; every end after a failure is 1, so
// that a script never mistakes a failure for success.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

inline constexpr std::u16string_view kQuitPrompt = u"RAVO를 종료하시겠습니까?";
inline constexpr std::u16string_view kDamagedStoreMessage =
    u"RAVO 키파일이 손상되었습니다. 다시 발급 후 사용해 주세요.";
// When this machine's identity cannot be read at all, the store is kept: the fault may pass.
inline constexpr std::u16string_view kNoDeviceIdentityMessage =
    u"RAVO 단말기 정보를 읽을 수 없습니다.\n프로그램을 종료합니다.";
// A leftover store file that cannot be removed would be read under the next PIN as garbage.
inline constexpr std::u16string_view kWipeFailedMessage =
    u"RAVO 키파일을 삭제하지 못했습니다.\n프로그램을 종료합니다.";

// A key or service file that does not load: the damaged file is kept aside, what still reads goes
// on (TokenStore::SalvageLists).
inline constexpr std::u16string_view kDamagedListMessage =
    u"RAVO키 파일이 손상되었습니다.\n읽을 수 있는 서비스만 표시합니다.";

// "RAVO를 종료하시겠습니까?" with Yes/No and the question icon; true for Yes.
bool ConfirmQuit(MessageBoxes& boxes);

}  // namespace ravo
