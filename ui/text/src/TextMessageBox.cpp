// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <string>
#include <vector>

#include "TextLines.h"
#include "textui/TextFrontEnd.h"

namespace ravo {

// Shows a message box as text lines and waits for its answer. It prints an icon marker, the
// message split at newlines, then the button labels from the text table. It then reads lines until
// one matches an allowed answer and complains about each one that does not. English words and the
// shown labels are both accepted, compared in lower case. End of input ends the program.
MsgResult TextFrontEnd::MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) {
  std::vector<std::string> lines;
  switch (icon) {
    case MsgIcon::kQuestion:
      lines.push_back("(?)");
      break;
    case MsgIcon::kInformation:
      lines.push_back("(i)");
      break;
    case MsgIcon::kWarning:
      lines.push_back("/!\\");
      break;
    case MsgIcon::kStop:
      lines.push_back("(!)");
      break;
    case MsgIcon::kNone:
      lines.push_back("---");
      break;
  }
  AppendLines(lines, text);
  const TextTable& texts = Texts();
  const std::string ok = Utf8(texts.Get(TextId::kOk));
  const std::string yes = Utf8(texts.Get(TextId::kYes));
  const std::string no = Utf8(texts.Get(TextId::kNo));
  lines.push_back(buttons == MsgButtons::kOk ? "[" + ok + "]" : "[" + yes + "] [" + no + "]");
  Print(lines);
  // The box's lines now stand below the screen, so a ticking line of the screen below must not be
  // rewritten over them.
  screenRewritable_ = false;
  // Over a PIN screen, a line typed here may be the PIN meant for the field below.
  const bool secret = PinOnScreen();
  for (;;) {
    ShowPrompt();
    std::string line;
    // No timer is set here, but ReadKey can still throw ScreensLocked when the idle lock comes
    // due.
    if (ReadKey(line, -1) == ReadResult::kEnd)
      EndProgram(0);
    const std::string answer = Lower(Trim(line));
    if (buttons == MsgButtons::kOk) {
      // An OK box accepts an empty line, "ok" or its own label, in any case.
      if (answer.empty() || answer == "ok" || answer == Lower(ok))
        break;
      Print({Complaint(secret ? nullptr : &answer, "Enter, ok")});
      continue;
    }
    if (answer == "yes" || answer == "y" || answer == Lower(yes))
      return MsgResult::kYes;
    if (answer == "no" || answer == "n" || answer == Lower(no))
      return MsgResult::kNo;
    Print({Complaint(secret ? nullptr : &answer, "yes, no")});
  }
  return MsgResult::kOk;
}

}  // namespace ravo
