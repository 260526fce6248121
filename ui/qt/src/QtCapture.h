// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace ravo {

// Saves what the window shows as <directory>/<name>.png and, when saved, adds the path to captured.
bool SaveWindowPicture(QWidget& window, const std::string& directory, const std::string& name,
                       std::vector<std::string>& captured);

}  // namespace ravo
