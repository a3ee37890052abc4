#include "board/bulletin_locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path_probe.h"
#include "testing/memory_file_system.h"

namespace {

// What a run's console was told to show while its locks were taken.
class ShownScreen : public LockScreen {
 public:
  void show_wait() override { shown.push_back("wait"); }
  void clear_wait() override { shown.push_back("clear"); }
  void show_failure() override { shown.push_back("failure"); }
  std::vector<std::string> shown;
};

TEST(LockWait, SettingIsWholeSecondsOrTheDefaultWithAWarning) {
  struct Case {
    const char* setting;
    int seconds;
    bool warned;
  };
  const Case cases[] = {
      {nullptr, 300, false},  // not set
      {"0", 0, false},        // give up at once
      {"1", 1, false},         {"0045", 45, false},
      {"86400", 86400, false},  // a day, the longest
      {"", 300, true},         {"-1", 300, true},
      {"abc", 300, true},      {"5s", 300, true},
      {" 5", 300, true},       {"1.5", 300, true},
      {"86401", 300, true},    {"99999999999999999999", 300, true},  // past any integer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "(not set)");
    std::string warning;
    EXPECT_EQ(parse_lock_wait(c.setting, &warning), c.seconds);
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
  }
  std::string warning;
  parse_lock_wait("-5", &warning);
  EXPECT_EQ(warning,
            "KELDARAN_LOCK_WAIT \"-5\" is not a number of seconds from 0 to 86400; the run waits "
            "300 seconds");
  // The setting's bytes are shown escaped, as every byte from outside is.
  warning.clear();
  parse_lock_wait("\x1B[2J", &warning);
  EXPECT_EQ(warning.find('\x1B'), std::string::npos) << warning;
}

TEST(LockWait, OneSecondIsSingular) {
  EXPECT_EQ(seconds_text(0), "0 seconds");
  EXPECT_EQ(seconds_text(1), "1 second");
  EXPECT_EQ(seconds_text(2), "2 seconds");
}

// The lock file of |directory| in the user's own lock directory of the
// memory file system, as BulletinLocks names it.
std::string own_lock(const char* directory) {
  FileIdentity identity = MemoryFileSystem::identity_of(directory);
  char name[96];
  snprintf(name, sizeof name, "%s/dir-%016llx-%016llx.lock", MemoryFileSystem::USER_LOCK_DIRECTORY,
           static_cast<unsigned long long>(identity.device),
           static_cast<unsigned long long>(identity.inode));
  return name;
}

// One lock file in each directory written into, whichever way the paths
// spell it, and one for it in the user's own lock directory; NONE, an
// empty path and the standard streams take none.
TEST(BulletinLocks, OneLockForEachDirectoryAndOneInTheUsersOwn) {
  struct Case {
    const char* what;
    const char* config;
    std::vector<const char*> paths;
    std::vector<std::string> lock_files;  // in the order they are taken
  };
  const Case cases[] = {
      {"one directory",
       "KELDARAN.CFG",
       {"D.ANS", "./D.ASC", "D.RIP"},
       {"./.keldaran.lock", own_lock(".")}},
      {"two",
       "KELDARAN.CFG",
       {"out/D.ANS", "NONE", "out/D.RIP"},
       {"./.keldaran.lock", "out/.keldaran.lock", own_lock("."), own_lock("out")}},
      {"none at all", "/dev/stdin", {"NONE", "", "/dev/stdout"}, {}},
      {"the standard streams", nullptr, {"/dev/fd/0", "/dev/fd/1", "/proc/self/fd/1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    BulletinLocks locks(&files);
    std::string problem;
    ASSERT_TRUE(
        locks.open(c.config, c.paths.data(), static_cast<int>(c.paths.size()), true, &problem))
        << problem;
    EXPECT_EQ(locks.paths().size(), c.lock_files.size());
    std::vector<std::string> expected = c.lock_files;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> opened = files.lock_files;
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, expected);
  }
}

// Where a directory takes no new file, its only lock is the one in the
// user's own directory.
TEST(BulletinLocks, DirectoryThatTakesNoNewFileHasItsLockInTheUsersDirectoryAlone) {
  MemoryFileSystem files;
  files.refused_locks["out"] = LockOpening::Outcome::NO_NEW_FILE;
  BulletinLocks locks(&files);
  const char* paths[] = {"out/D.ANS"};
  std::string problem;
  ASSERT_TRUE(locks.open(nullptr, paths, 1, true, &problem)) << problem;
  EXPECT_EQ(locks.paths(), std::vector<std::string>{own_lock("out")});
}

TEST(BulletinLocks, RefusedLockFileIsToldWithWhatToDo) {
  struct Case {
    const char* directory;  // whose lock file is refused
    LockOpening::Outcome outcome;
    const char* told;  // after the lock file's path
  };
  const std::string lock_file = absolute_path("b/.keldaran.lock");
  const Case cases[] = {
      {"b", LockOpening::Outcome::LINK,
       " is a link; it is never followed, so that nobody can point the lock elsewhere (remove "
       "the link)"},
      {"b", LockOpening::Outcome::OTHER_OWNER,
       " belongs to user 1001, not to this user; a lock that another user can hold could stop "
       "every run (remove it, or run as that user)"},
      {"b", LockOpening::Outcome::NOT_A_FILE, " is not a regular file"},
      {"b", LockOpening::Outcome::OTHER_NAMES,
       " has other names (hard links): it may be another file under a name of its own, so it "
       "is never written to (remove that name)"},
      {MemoryFileSystem::USER_LOCK_DIRECTORY, LockOpening::Outcome::OTHER_NAMES,
       " has other names (hard links): it may be another file under a name of its own, so it "
       "is never written to (remove that name)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    MemoryFileSystem files;
    files.refused_locks[c.directory] = c.outcome;
    BulletinLocks locks(&files);
    const char* paths[] = {"a/D.ANS", "b/D.ASC"};
    std::string problem;
    EXPECT_FALSE(locks.open(nullptr, paths, 2, true, &problem));
    std::string refused = c.directory[0] == '/' ? own_lock("a") : lock_file;
    EXPECT_EQ(problem, "the lock file " + refused + c.told);
  }
  MemoryFileSystem files;
  files.refused_locks["b"] = LockOpening::Outcome::FAILED;
  BulletinLocks locks(&files);
  const char* paths[] = {"b/D.ASC"};
  std::string problem;
  EXPECT_FALSE(locks.open(nullptr, paths, 1, true, &problem));
  EXPECT_EQ(problem, "cannot open the lock file " + lock_file + ": " + strerror(EACCES));
}

// A lock taken on a file whose name was given to another file since (or
// removed) keeps out no run that opens the name: the name is opened and
// locked anew, a few times at most, and then the run is refused.
TEST(BulletinLocks, LockWhoseNameNamesAnotherFileIsTakenAnew) {
  struct Case {
    int moves;
    bool taken;
  };
  for (const Case& c : {Case{1, true}, Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.moves);
    MemoryFileSystem files;
    files.moved_locks["."] = c.moves;
    ShownScreen screen;
    Messages messages;
    BulletinLocks locks(&files);
    const char* paths[] = {"D.ANS"};
    EXPECT_EQ(take_bulletin_locks(&files, &screen, &messages, "BOARD.CFG", paths, 1, 1, &locks),
              c.taken);
    long opens = std::count(files.lock_files.begin(), files.lock_files.end(), "./.keldaran.lock");
    EXPECT_EQ(opens, 1 + std::min(c.moves, 3));
    if (c.taken) {
      EXPECT_EQ(messages.lines(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(messages.lines(),
                std::vector<std::string>{
                    "keldaran: BOARD.CFG: the lock file " + absolute_path(".keldaran.lock") +
                    " was replaced each time it was locked (4 times); someone who may write its "
                    "directory keeps changing it"});
      EXPECT_EQ(screen.shown, std::vector<std::string>{"failure"});
    }
  }
}

// A KELDARAN_LOCK_WAIT that is no number of seconds is told at once on
// standard error, or among the lines kept for the end.
TEST(LockWait, BadSettingIsToldAtOnceOrKept) {
#ifdef _WIN32
  _putenv_s("KELDARAN_LOCK_WAIT", "ten");
#else
  setenv("KELDARAN_LOCK_WAIT", "ten", 1);
#endif
  const std::string told =
      "keldaran: KELDARAN_LOCK_WAIT \"ten\" is not a number of seconds from 0 to 86400; the run "
      "waits 300 seconds";
  Messages kept;
  EXPECT_EQ(lock_wait_seconds(&kept, false), 300);
  EXPECT_EQ(kept.lines(), std::vector<std::string>{told});
#ifndef _WIN32
  Messages none;
  testing::internal::CaptureStderr();
  EXPECT_EQ(lock_wait_seconds(&none, true), 300);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n");
  EXPECT_EQ(none.lines(), std::vector<std::string>{});
  unsetenv("KELDARAN_LOCK_WAIT");
#else
  _putenv_s("KELDARAN_LOCK_WAIT", "");
#endif
}

// A run that finds a lock held waits with the yellow line, then says after
// the screen how long it waited and for which process; one that waits in
// vain says so and draws the failure line.
TEST(BulletinLocks, WaitIsToldWithTheHoldersProcessId) {
  {
    MemoryFileSystem files;
    files.busy_locks["."] = 25;
    ShownScreen screen;
    Messages messages;
    BulletinLocks locks(&files);
    const char* paths[] = {"D.ANS"};
    EXPECT_TRUE(take_bulletin_locks(&files, &screen, &messages, "BOARD.CFG", paths, 1, 10, &locks));
    EXPECT_EQ(messages.lines(),
              std::vector<std::string>{"keldaran: BOARD.CFG: waited 2.5 seconds for another run "
                                       "(process 4242) to let go of the lock file " +
                                       absolute_path(".keldaran.lock")});
    EXPECT_EQ(screen.shown, (std::vector<std::string>{"wait", "clear"}));
  }
  {
    MemoryFileSystem files;
    files.busy_locks["."] = 10;
    Messages messages;
    BulletinLocks locks(&files);
    const char* paths[] = {"D.ANS"};
    EXPECT_TRUE(take_bulletin_locks(&files, nullptr, &messages, "BOARD.CFG", paths, 1, 10, &locks));
    EXPECT_EQ(messages.lines().size(), 1u);
    EXPECT_NE(messages.lines()[0].find("waited 1 second for"), std::string::npos)
        << messages.lines()[0];
  }
  {
    MemoryFileSystem files;
    files.busy_locks["."] = -1;
    ShownScreen screen;
    Messages messages;
    BulletinLocks locks(&files);
    const char* paths[] = {"D.ANS"};
    EXPECT_FALSE(take_bulletin_locks(&files, &screen, &messages, "BOARD.CFG", paths, 1, 1, &locks));
    EXPECT_EQ(messages.lines(),
              std::vector<std::string>{"keldaran: BOARD.CFG: gave up after waiting 1 second for "
                                       "another run (process 4242) to let go of the lock file " +
                                       absolute_path(".keldaran.lock") +
                                       " (KELDARAN_LOCK_WAIT sets how long)"});
    EXPECT_EQ(screen.shown, (std::vector<std::string>{"wait", "failure"}));
  }
}

}  // namespace
