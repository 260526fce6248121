// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "app/Ui.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

namespace ravo {

// What every screen is built with: the front end, the machine, where the files live and which
// issuing server to talk to.
struct AppContext {
  Ui& ui;
  Platform& platform;
  AppPaths paths;
  std::string serverUrl;
};

}  // namespace ravo
