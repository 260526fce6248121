// SPDX-License-Identifier: Apache-2.0
#include "platform/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace ravo {

bool DenyCoreDumps() {
  // Both: a limit of 0 alone is ignored when the kernel pipes cores to a collector, and a
  // non-dumpable process still dumps (to root) where fs.suid_dumpable is 2.
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  const rlimit none{0, 0};
  const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
  return undumpable && noCore;
}

}  // namespace ravo
