// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <string>
#include <vector>

#include "TextLines.h"
#include "textui/TextFrontEnd.h"

namespace ravo {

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
  lines.push_back(buttons == MsgButtons::kOk ? "[확인]" : "[예] [아니요]");
  Print(lines);
  screenRewritable_ = false;
  for (;;) {
    ShowPrompt();
    std::string line;
    if (ReadKey(line, -1) == ReadResult::kEnd)
      EndProgram(0);
    const std::string answer = Lower(Trim(line));
    if (buttons == MsgButtons::kOk) {
      if (answer.empty() || answer == "ok" || answer == "확인")
        break;
      Print({"? \"" + answer + "\": Enter, ok"});
      continue;
    }
    if (answer == "yes" || answer == "y" || answer == "예")
      return MsgResult::kYes;
    if (answer == "no" || answer == "n" || answer == "아니요")
      return MsgResult::kNo;
    Print({"? \"" + answer + "\": yes, no"});
  }
  return MsgResult::kOk;
}

}  // namespace ravo
