#pragma once

#include <QWidget>
#include <string>

namespace ravo {

// The running program's window comes to the front whenever a later start with the same root
// connects to it.
void ListenForLaterStarts(QWidget& window, const std::string& root);
// A refused later start: asks the running program to come to the front; false when none answered.
bool BringRunningProgramForward(const std::string& root);

}  // namespace ravo
