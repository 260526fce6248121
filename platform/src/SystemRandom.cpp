// SPDX-License-Identifier: Apache-2.0
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Linux.h"

namespace ravo {
namespace {

class SystemRandom : public RandomSource {
 public:
  void Fill(std::uint8_t* out, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = getrandom(out + done, count - done, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Without the kernel's generator there is no safe nonce; never fall back to a weak one.
        std::abort();
      }
      done += static_cast<std::size_t>(n);
    }
  }
};

}  // namespace

std::unique_ptr<RandomSource> MakeSystemRandom() { return std::make_unique<SystemRandom>(); }

}  // namespace ravo
