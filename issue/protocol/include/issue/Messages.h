// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace ravo {

// The texts of the issuance and the service list, shown through MessageBoxes.
inline constexpr char16_t kMsgIssueE10[] =
    u"RAVO 서버 통신오류(E10)가 발생하였습니다. 잠시후 다시 발급 받아주세요.";
inline constexpr char16_t kMsgIssueE11[] =
    u"RAVO 서버 통신오류(E11)가 발생하였습니다. 잠시후 다시 발급 받아주세요.";
inline constexpr char16_t kMsgIssueE12[] =
    u"RAVO 키발급 중 오류(E12)가 발생하였습니다. 잠시후 다시 시도해 주세요.";
inline constexpr char16_t kMsgIssueE20[] =
    u"RAVO 서버 통신오류(E20)가 발생하였습니다. 잠시후 다시 발급 받아주세요.";
inline constexpr char16_t kMsgIssueE21[] =
    u"RAVO 서버 통신오류(E21)가 발생하였습니다. 잠시후 다시 발급 받아주세요.";
inline constexpr char16_t kMsgIssueE23[] =
    u"RAVO 키발급 중 오류(E23)가 발생하였습니다. 잠시후 다시 시도해 주세요.";
// The first exchange wraps the server's ErrorMessage between these two.
inline constexpr char16_t kMsgIssueServerPrefix[] = u"RAVO 키발급 중 오류(";
inline constexpr char16_t kMsgIssueServerSuffix[] =
    u")가 발생하였습니다. 잠시후 다시 시도해 주세요.";
// Refused before anything is sent: the code would not fit the records or would name a logo file
// outside the icon folder.
inline constexpr char16_t kMsgBadServiceCode[] =
    u"서비스 코드가 올바르지 않습니다. 영문자와 숫자 1~10자의 코드만 등록할 수 있습니다.";
// The records could not be written; the store keeps what it had.
inline constexpr char16_t kMsgIssueE30[] =
    u"RAVO 키 저장 중 오류(E30)가 발생하였습니다. 잠시후 다시 시도해 주세요.";

inline constexpr char16_t kMsgListE10[] =
    u"서비스 목록 수신 중 통신오류(E10)가 발생하였습니다. 잠시후 다시 시도해 주세요.";
inline constexpr char16_t kMsgListE11[] =
    u"서비스 목록 수신 중 통신오류(E11)가 발생하였습니다. 잠시후 다시 시도해 주세요.";
inline constexpr char16_t kMsgListE23[] =
    u"서비스 목록 수신 중 오류(E23)가 발생하였습니다. 잠시후 다시 시도해 주세요.";

}  // namespace ravo
