// SPDX-License-Identifier: Apache-2.0
#include "platform/ErrorText.h"

#include <cstring>

namespace ravo {

std::string SystemErrorText(int error) {
  // The GNU strerror_r: it may return its own static text instead of filling the buffer, and
  // unlike strerror it is safe while another thread asks too.
  char buffer[256] = {};
  return std::string(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace ravo
