// SPDX-License-Identifier: Apache-2.0
#include "platform/ProcessHardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravo {
namespace {

// What the child found, one bit per fault, as its exit status.
enum Fault : int {
  kReportedFailure = 1,
  kStillDumpable = 2,
  kCoreSoftLimit = 4,
  kCoreHardLimit = 8,
  kNotSetUp = 16,
};

// In a child: nothing DenyCoreDumps does can be undone in the test process.
TEST(ProcessHardening, AProcessThatDeniesCoreDumpsIsNotDumpableAndMayWriteNoCore) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As a user with cores switched on would start it.
    const rlimit some{1 << 20, 1 << 20};
    int faults = 0;
    if (::setrlimit(RLIMIT_CORE, &some) != 0 || ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) {
      faults |= kNotSetUp;
    }
    if (!DenyCoreDumps())
      faults |= kReportedFailure;
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
      faults |= kStillDumpable;
    rlimit now{};
    ::getrlimit(RLIMIT_CORE, &now);
    if (now.rlim_cur != 0)
      faults |= kCoreSoftLimit;
    if (now.rlim_max != 0)
      faults |= kCoreHardLimit;
    ::_exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "faults (see Fault): " << WEXITSTATUS(status);
}

}  // namespace
}  // namespace ravo
