// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace ravo::server {

enum class VerifyResult { kValid, kInvalid, kReplayed, kLocked, kUnknown, kError };

// "valid", "invalid", "replayed", "locked", "unknown" ("error" for a database failure): the
// words of the verify API, the command line and the log.
constexpr std::string_view ResultWord(VerifyResult result) {
  switch (result) {
    case VerifyResult::kValid:
      return "valid";
    case VerifyResult::kInvalid:
      return "invalid";
    case VerifyResult::kReplayed:
      return "replayed";
    case VerifyResult::kLocked:
      return "locked";
    case VerifyResult::kUnknown:
      return "unknown";
    case VerifyResult::kError:
      break;
  }
  return "error";
}

}  // namespace ravo::server
