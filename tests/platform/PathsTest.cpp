// SPDX-License-Identifier: Apache-2.0
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ravo {
namespace {

// The three folders are plain joins onto the root passed in, so the root "/srv/ravo" gives
// "/srv/ravo/res" and "/srv/ravo/ico", and the root itself is the app directory.
TEST(PathsTest, HandsetFoldersUnderTheRoot) {
  const AppPaths paths{"/srv/ravo"};
  EXPECT_EQ(paths.AppDirectory(), "/srv/ravo");
  EXPECT_EQ(paths.StoreDirectory(), "/srv/ravo/res");
  EXPECT_EQ(paths.IconDirectory(), "/srv/ravo/ico");
}

TEST(PathsTest, DefaultRootFollowsXdg) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copies are kept because the pointers getenv returned may no longer be valid once setenv
  // changes the same variables below.
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

  ::setenv("HOME", "/home/k", 1);
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(DefaultRoot(), "/data/ravo");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(DefaultRoot(), "/home/k/.local/share/ravo") << "a relative XDG path is ignored";
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DefaultRoot(), "/home/k/.local/share/ravo");
  // Without a usable HOME, the user database's home folder; never the current folder.
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  // Unset, empty and relative HOME are tried in turn, and each must fall back to the user
  // database's pw_dir rather than to a path built from the current folder.
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(home ? home : "(unset)");
    if (home)
      ::setenv("HOME", home, 1);
    else
      ::unsetenv("HOME");
    EXPECT_EQ(DefaultRoot(), std::string(me->pw_dir) + "/.local/share/ravo");
  }

  // Only variables that were set before are put back; an XDG_DATA_HOME that was absent is already
  // unset, since it was removed above.
  if (oldXdg)
    ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) {
    ::setenv("HOME", savedHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

}  // namespace
}  // namespace ravo
