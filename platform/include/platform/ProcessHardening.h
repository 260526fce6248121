// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace ravo {

// Keeps what this process holds (the PIN, the keys, the seeds) out of core files: the process is
// made not dumpable, which also keeps other processes of the same user from attaching to it or
// reading its memory through /proc, and its core size limit (soft and hard) becomes 0, which
// children inherit. True when both took effect. Nothing undoes it: call it once, early.
bool DenyCoreDumps();

}  // namespace ravo
