// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include "app/Message.h"

namespace ravo::testing {

// Remembers every message box and answers with a fixed result.
class RecordingMessageBoxes : public MessageBoxes {
 public:
  // One entry per MessageBox call, in call order; the text is copied out of the view so it stays
  // valid after the caller's buffer is gone.
  struct Shown {
    std::u16string text;
    MsgButtons buttons;
    MsgIcon icon;
  };

  // Handed back for every box, whatever buttons it offers, so one value serves a whole test.
  MsgResult answer = MsgResult::kOk;
  std::vector<Shown> shown;
  // Texts dereferences this, so it must point at a table that outlives the object.
  const TextTable* texts = &KoreanTexts();

  const TextTable& Texts() const override { return *texts; }

  MsgResult MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) override {
    shown.push_back({std::u16string(text), buttons, icon});
    return answer;
  }

  std::vector<std::u16string> ShownTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& s : shown)
      texts.push_back(s.text);
    return texts;
  }
};

}  // namespace ravo::testing
