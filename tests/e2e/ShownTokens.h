// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the token's terminal showed of the services it registered: each serial screen and the
// password screen after it.
#include <regex>
#include <string>
#include <vector>

namespace ravo::testing {

// What one screen of serial and password showed: the serial without its dashes and the password.
struct Shown {
  std::string name;
  std::string serial;
  std::string otp;
};

// Every serial screen and the password screen that follows it, in order, as the Korean screens
// show them or, with `english`, the English ones.
inline std::vector<Shown> ShownTokens(const std::string& output, bool english = false) {
  static const std::regex koreanSerial(
      "=== RAVO ===\n([^\n]*)\n일련번호\n([0-9A-Za-z]{4})-([0-9A-Za-z]{4})-([0-9A-Za-z]{4})\n");
  static const std::regex koreanPassword(
      "=== RAVO ===\n[0-9]{2}월 [0-9]{2}일 [0-9]{2}:[0-9]{2} [AP]M\n([0-9]{8})\n[0-9]{2}분 "
      "[0-9]{2}초\n유효기간 : ");
  static const std::regex englishSerial(
      "=== RAVO ===\n([^\n]*)\nSerial no\\.\n([0-9A-Za-z]{4})-([0-9A-Za-z]{4})-([0-9A-Za-z]{4})"
      "\n");
  static const std::regex englishPassword(
      "=== RAVO ===\n[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2} [AP]M\n([0-9]{8})\n[0-9]{2} min "
      "[0-9]{2} s\nValid until ");
  const std::regex& serialScreen = english ? englishSerial : koreanSerial;
  const std::regex& passwordScreen = english ? englishPassword : koreanPassword;
  std::vector<Shown> shown;
  auto at = output.cbegin();
  std::smatch m;
  while (std::regex_search(at, output.cend(), m, serialScreen)) {
    Shown s{m[1].str(), m[2].str() + m[3].str() + m[4].str(), {}};
    at = m[0].second;
    std::smatch p;
    if (std::regex_search(at, output.cend(), p, passwordScreen)) {
      s.otp = p[1].str();
      at = p[0].second;
    }
    shown.push_back(std::move(s));
  }
  return shown;
}

}  // namespace ravo::testing
