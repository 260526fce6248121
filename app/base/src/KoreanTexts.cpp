// SPDX-License-Identifier: Apache-2.0
// The token's own texts, word for word: the issuing side's support staff and every manual quote
// them, so none changes.
#include "app/TextTable.h"

namespace ravo {
namespace {

using enum TextId;

// This table follows the same rules as the English one: one entry per TextId, in order, with the
// same placeholders, so callers pass the same arguments whatever the language. kDateLine receives
// kMorning or kAfternoon in {5}, and here those are AM and PM as in English. Adding an id means
// adding its text at the matching place here as well.
constexpr TextEntry kKorean[] = {
    {kQuitPrompt, u"RAVO를 종료하시겠습니까?"},
    {kDamagedStoreMessage, u"RAVO 키파일이 손상되었습니다. 다시 발급 후 사용해 주세요."},
    {kNoDeviceIdentityMessage, u"RAVO 단말기 정보를 읽을 수 없습니다.\n프로그램을 종료합니다."},
    {kWipeFailedMessage, u"RAVO 키파일을 삭제하지 못했습니다.\n프로그램을 종료합니다."},
    {kDamagedListMessage, u"RAVO키 파일이 손상되었습니다.\n읽을 수 있는 서비스만 표시합니다."},
    {kStoreFileUnreadableMessage,
     u"RAVO 키파일을 읽을 수 없습니다.\n{1}\n({2})\n파일은 그대로 둡니다. 프로그램을 종료합니다."},
    {kStoreFileOwnedByRootMessage,
     u"RAVO 키파일의 소유자가 root입니다.\n{1}\n다음 명령으로 소유자를 바꾼 뒤 다시 실행해 "
     u"주세요.\n"
     u"sudo chown $USER '{1}'\n프로그램을 종료합니다."},
    {kBoundAdapterMissingMessage,
     u"RAVO가 등록된 네트워크 어댑터를 찾을 수 없습니다.\n어댑터를 연결한 뒤 다시 실행해 주세요.\n"
     u"프로그램을 종료합니다."},
    {kStringSocketFailed, u"Windows 소켓을 초기화하지 못했습니다."},
    {kStringAbout, u"일회용 암호 생성기\nRAVO v1.0.0\n리눅스용 소프트웨어 OTP 토큰"},
    {kStringHelp, u"지원 웹사이트: https://ravo.example/support\n지원 메일: support@ravo.example"},

    {kKeyMenu, u"메뉴"},
    {kKeyRegister, u"등록"},
    {kKeyCancel, u"취소"},
    {kKeyChange, u"변경"},
    {kKeyRegenerate, u"재생성"},
    {kKeyQuit, u"종료"},
    {kMenuCopy, u"복사"},
    {kMenuShowSerial, u"일련번호 보기"},
    {kMenuUsage, u"이용 안내"},
    {kMenuDeleteOtp, u"OTP 삭제"},
    {kMenuMainScreen, u"메인 화면으로"},
    {kMenuAbout, u"RAVO란?"},
    {kMenuNewOtp, u"신규 OTP 등록"},
    {kMenuChangePin, u"비밀번호 변경"},
    {kMenuHelp, u"도움말"},

    {kOk, u"확인"},
    {kYes, u"예"},
    {kNo, u"아니요"},

    {kChkPinTitle, u"RAVO 비밀번호를 입력하세요."},
    {kChkPinWarning, u"비밀번호 10회 오류시 발급 된\nRAVO 키가 자동 삭제됩니다."},
    {kChkPinLabel, u"비밀번호"},
    {kRegPinTitle, u"RAVO 신규 비밀번호를 등록하세요."},
    {kRegPinLabel1, u"신규 비밀번호"},
    {kRegPinLabel2, u"비밀번호 확인"},
    {kModPinTitle, u"변경하실 비밀번호를 입력하세요."},
    {kModPinLabel1, u"기존 비밀번호"},
    {kModPinLabel2, u"변경 비밀번호"},
    {kPinHint, u"* 6~16자리 숫자로 구성하십시오."},
    // The check and the registration write "자릿수", the change "자리수": both as they are.
    {kPinLengthMessage, u"비밀번호의 자릿수는 최소 6자리 이상입니다."},
    {kModPinLengthMessage, u"비밀번호의 자리수는 최소 6자리 이상입니다."},
    {kLockoutMessage, u"비밀번호 10회 오류로 발급된 RAVO키를 삭제합니다."},
    {kDamagedKeyMessage, u"RAVO키가 손상되었습니다.\n프로그램을 종료합니다."},
    {kModPinDamagedKeyMessage, u"NEVA키가 손상되었습니다.\n프로그램을 종료합니다."},
    {kPinMismatchMessage, u"비밀번호가 일치하지 않습니다."},
    {kSamePinMessage, u"기존 비밀번호와 다른 신규 비밀번호를 입력하세요."},
    {kPinPatternMessage, u"비밀번호는 연속된 숫자(1234 또는 4321)을 사용할 수 없습니다."},
    {kWrongCurrentPinMessage, u"기존 비밀번호가 올바르지 않습니다."},
    {kPinSettingFailedMessage, u"RAVO 비밀번호 설정 중 오류가 발생하였습니다."},
    {kPinChangedMessage, u"RAVO 비밀번호가 변경되었습니다."},
    {kPinChangeFailedMessage, u"RAVO 비밀번호 변경중 오류가 발생하였습니다."},
    {kWrongPinMessage, u"비밀번호가 올바르지 않습니다. 오류횟수({1})"},

    {kMsgCopyUnavailable,
     u"클립보드를 사용할 수 없어 복사하지 못했습니다.\n화면의 비밀번호를 직접 옮겨 적어 주세요."},
    {kRegeneratePrompt, u"OTP를 재생성 하시겠습니까?"},
    {kDeletePrompt, u"OTP를 삭제 하시겠습니까?"},
    {kRegisterPrompt, u"신규 RAVO를 등록하시겠습니까?"},
    {kMsgDeleteFailed, u"RAVO OTP 삭제 중 오류가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kSerialHeading, u"{1}\n일련번호"},
    {kCountdown, u"{1}분 {2}초"},
    {kDateLine, u"{1}월 {2}일 {3}:{4} {5}"},
    {kMorning, u"AM"},
    {kAfternoon, u"PM"},
    {kExpiryLine, u"유효기간 : {1}년 {2}월 {3}일"},

    {kMsgIssueE10, u"RAVO 서버 통신오류(E10)가 발생하였습니다. 잠시후 다시 발급 받아주세요."},
    {kMsgIssueE11, u"RAVO 서버 통신오류(E11)가 발생하였습니다. 잠시후 다시 발급 받아주세요."},
    {kMsgIssueE12, u"RAVO 키발급 중 오류(E12)가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kMsgIssueE20, u"RAVO 서버 통신오류(E20)가 발생하였습니다. 잠시후 다시 발급 받아주세요."},
    {kMsgIssueE21, u"RAVO 서버 통신오류(E21)가 발생하였습니다. 잠시후 다시 발급 받아주세요."},
    {kMsgIssueE23, u"RAVO 키발급 중 오류(E23)가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kMsgIssueServerError,
     u"RAVO 키발급 중 오류({1})가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kMsgBadServiceCode,
     u"서비스 코드가 올바르지 않습니다. 영문자와 숫자 1~10자의 코드만 등록할 수 있습니다."},
    {kMsgIssueE30, u"RAVO 키 저장 중 오류(E30)가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kMsgListE10,
     u"서비스 목록 수신 중 통신오류(E10)가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kMsgListE11,
     u"서비스 목록 수신 중 통신오류(E11)가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kMsgListE23, u"서비스 목록 수신 중 오류(E23)가 발생하였습니다. 잠시후 다시 시도해 주세요."},
    {kClockApart, u"{1}분 {2}초"},
    {kClockAheadMessage,
     u"단말기 시계가 서버보다 {1} 빠릅니다.\n시계를 맞추지 않으면 OTP 비밀번호가 맞지 않을 수 "
     u"있습니다."},
    {kClockBehindMessage,
     u"단말기 시계가 서버보다 {1} 느립니다.\n시계를 맞추지 않으면 OTP 비밀번호가 맞지 않을 수 "
     u"있습니다."},

    {kCaptionRegSvc, u"서비스 등록"},
    {kButtonServiceList, u"서비스 목록 선택"},
    {kButtonServiceCode, u"서비스 코드 입력"},
    {kCaptionInputCode, u"코드 입력"},
    {kButtonRegisterCode, u"등록"},
    {kMsgEnterCode, u"등록하실 OTP의 코드를 입력하세요."},
    {kMsgAlreadyRegistered, u"이미 등록하신 OTP입니다."},
    {kCaptionCpList, u"CP LIST"},
    {kServiceColumnHeading, u"CP명"},
    {kMsgSelectService, u"등록하실 OTP를 선택하세요."},
    {kFetchingServices, u"서비스 목록을 가져오는 중입니다..."},
    {kConfirmRegisterService, u"[{1}]을(를) 등록 하시겠습니까?"},
    {kIssuingText, u"RAVO 키 발급중 입니다.\n잠시만 기다려 주세요."},
    {kStillIssuingText, u"RAVO 키 발급중 입니다."},
    {kInitializing, u"초기화 중..."},
    {kQuitNevaPrompt, u"NEVA를 종료하시겠습니까?"},

    {kSelectedRow, u"선택: {1}"},
    {kNameServiceList, u"서비스"},
    {kNamePinField, u"비밀번호"},
    {kNameCodeField, u"코드"},
};
// Fails the build when this table and TextId disagree. An id added to TextId without a Korean
// text, or placed elsewhere in the list, is caught before anything can show an empty or wrong
// text.
static_assert(CoversEveryId(kKorean), "one Korean text per id, in the ids' order");

// It shares its name with the English table, which is allowed because each sits in its own file's
// unnamed namespace. The span over kKorean stays valid for the whole run.
constexpr TextTable kTable(Language::kKorean, kKorean);

}  // namespace

// TextsFor returns this table for every language other than English. LanguageFromLocale picks
// Korean when the first set locale variable does not start with "en", or when none is set.
const TextTable& KoreanTexts() {
  return kTable;
}

}  // namespace ravo
