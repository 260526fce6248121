// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace ravo {

// What the PIN screens draw.
inline constexpr std::u16string_view kChkPinTitle = u"RAVO 비밀번호를 입력하세요.";
// The warning holds its own line break, so any box it is drawn in needs room for two lines of the
// font.
inline constexpr std::u16string_view kChkPinWarning =
    u"비밀번호 10회 오류시 발급 된\nRAVO 키가 자동 삭제됩니다.";
inline constexpr std::u16string_view kChkPinLabel = u"비밀번호";
inline constexpr std::u16string_view kRegPinTitle = u"RAVO 신규 비밀번호를 등록하세요.";
inline constexpr std::u16string_view kRegPinLabel1 = u"신규 비밀번호";
inline constexpr std::u16string_view kRegPinLabel2 = u"비밀번호 확인";
inline constexpr std::u16string_view kModPinTitle = u"변경하실 비밀번호를 입력하세요.";
inline constexpr std::u16string_view kModPinLabel1 = u"기존 비밀번호";
inline constexpr std::u16string_view kModPinLabel2 = u"변경 비밀번호";
// The range in the hint is the one the pair screens' length check enforces on both fields: 6 to 16
// characters.
inline constexpr std::u16string_view kPinHint = u"* 6~16자리 숫자로 구성하십시오.";

// What they say. The check and the registration write "자릿수", the change "자리수": both
// spellings are the screens' own.
inline constexpr std::u16string_view kPinLengthMessage =
    u"비밀번호의 자릿수는 최소 6자리 이상입니다.";
// The change screen passes its own length message through its look, so the shared length check
// shows this spelling only there.
inline constexpr std::u16string_view kModPinLengthMessage =
    u"비밀번호의 자리수는 최소 6자리 이상입니다.";
inline constexpr std::u16string_view kLockoutMessage =
    u"비밀번호 10회 오류로 발급된 RAVO키를 삭제합니다.";
inline constexpr std::u16string_view kDamagedKeyMessage =
    u"RAVO키가 손상되었습니다.\n프로그램을 종료합니다.";
inline constexpr std::u16string_view kModPinDamagedKeyMessage =
    u"NEVA키가 손상되었습니다.\n프로그램을 종료합니다.";
// Goes with the registration's check that the confirmation equals the new PIN exactly.
inline constexpr std::u16string_view kPinMismatchMessage = u"비밀번호가 일치하지 않습니다.";
// Only the change compares its two fields with each other: a new PIN equal to the current one is
// turned away before the store is touched.
inline constexpr std::u16string_view kSamePinMessage =
    u"기존 비밀번호와 다른 신규 비밀번호를 입력하세요.";
// The check itself is CheckPinPattern; the two runs in the text are only examples of what it
// refuses.
inline constexpr std::u16string_view kPinPatternMessage =
    u"비밀번호는 연속된 숫자(1234 또는 4321)을 사용할 수 없습니다.";
inline constexpr std::u16string_view kWrongCurrentPinMessage =
    u"기존 비밀번호가 올바르지 않습니다.";
// A failed first registration, as opposed to the failed change below.
inline constexpr std::u16string_view kPinSettingFailedMessage =
    u"RAVO 비밀번호 설정 중 오류가 발생하였습니다.";
inline constexpr std::u16string_view kPinChangedMessage = u"RAVO 비밀번호가 변경되었습니다.";
inline constexpr std::u16string_view kPinChangeFailedMessage =
    u"RAVO 비밀번호 변경중 오류가 발생하였습니다.";

// "비밀번호가 올바르지 않습니다. 오류횟수(%d)" with the new failure count.
std::u16string WrongPinMessage(int failureCount);

}  // namespace ravo
