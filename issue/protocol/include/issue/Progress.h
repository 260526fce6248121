// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace ravo {

// What the issuance screen offers the key exchange while it runs: a bar of 0 to 100 advanced in
// steps of 20, the percent text under it, and the end of the issuance.
class IssuanceProgress {
 public:
  virtual ~IssuanceProgress() = default;
  virtual void InvalidateScreen() = 0;
  virtual void StepProgress() = 0;
  virtual void RepaintBar() = 0;
  virtual void InvalidatePercentText() = 0;
  // The token is stored: the screen may close with OK.
  virtual void MarkFinished() = 0;
};

}  // namespace ravo
