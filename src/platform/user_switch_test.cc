#include "platform/user_switch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A user no test gives files to.
constexpr long NOBODY_ELSE = 65533;

// Root switches for good, and then can switch no more; any other user
// cannot switch at all. Run in a child, which the switch cannot be taken
// back from.
TEST(UserSwitch, RootSwitchesForGoodAndNobodyElseSwitches) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    if (geteuid() == 0) {
      if (!become_user(65534, 65534, &error)) _exit(10);
      if (geteuid() != 65534 || getuid() != 65534 || getegid() != 65534) _exit(11);
      // Only the user's groups: none of root's is kept.
      gid_t groups[64];
      int count = getgroups(64, groups);
      for (int i = 0; i < count; i++) {
        if (groups[i] == 0) _exit(12);
      }
      if (setuid(0) == 0) _exit(13);
    }
    error.clear();
    if (become_user(NOBODY_ELSE, NOBODY_ELSE, &error)) _exit(14);
    if (error.empty() || geteuid() == static_cast<uid_t>(NOBODY_ELSE)) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 no switch, 11 wrong ids, 12 root's group kept, 13 root back, 14 or 15 a second switch";
}

TEST(UserSwitch, TellsTheOwnerOfAPath) {
  long user = -2, group = -2;
  ASSERT_TRUE(path_owner("/", &user, &group));
  EXPECT_EQ(user, 0);
  EXPECT_FALSE(path_owner("/no/such/path/here", &user, &group));
  EXPECT_EQ(user_name(0), "root");
}

}  // namespace
