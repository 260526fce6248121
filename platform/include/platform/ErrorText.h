// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace ravo {

// The system's own words for an errno value (in the C library's current language), for the
// messages that must tell the user why a file could not be used.
std::string SystemErrorText(int error);

}  // namespace ravo
