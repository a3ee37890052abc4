/*
 * Checks how long a run is set to wait for a lock, which lock files its paths lead to, and what
 * the user is told when a lock is refused or held. The tests run on MemoryFileSystem, where
 * refused_locks and busy_locks, keyed by directory, decide how the lock file of that directory
 * answers; both are set before the locks are opened. BulletinLocks is driven either by itself
 * through open() or through take_bulletin_locks(), whose outcome is read from its result, from
 * Messages and from row 11 of a ScreenModel.
 */
#include "run/bulletin_locks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/path_probe.h"
#include "platform/screen_model.h"
#include "testing/memory_file_system.h"

namespace {

TEST(LockWait, SettingIsWholeSecondsOrTheDefaultWithAWarning) {
  struct Case {
    const char* setting;
    int seconds;
    bool warned;
  };
  // The cases lie on both sides of the upper limit: 86400 is taken and 86401 gives the default.
  // "0045" is read as decimal 45; read as octal it would be 37.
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
    // A new string for each case, so that the warning about one refused setting cannot pass for a
    // warning about the next.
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
  // Only the absence of the raw escape byte is checked, so the form in which it is shown may
  // change.
  EXPECT_EQ(warning.find('\x1B'), std::string::npos) << warning;
}

TEST(LockWait, OneSecondIsSingular) {
  EXPECT_EQ(seconds_text(0), "0 seconds");
  EXPECT_EQ(seconds_text(1), "1 second");
  EXPECT_EQ(seconds_text(2), "2 seconds");
}

// One lock for each directory written into, whichever way the paths spell
// it; NONE, an empty path and the standard streams take none.
TEST(BulletinLocks, OneLockForEachDirectory) {
  struct Case {
    const char* what;
    std::vector<const char*> paths;
    std::vector<std::string> lock_files;
  };
  // The lock files are listed in the order of the paths that first need them. In "two", the second
  // path under out/ adds nothing and NONE takes none, so four paths give two lock files.
  const Case cases[] = {
      {"one directory", {"KELDARAN.CFG", "D.ANS", "D.ASC", "D.RIP"}, {"./.keldaran.lock"}},
      {"two",
       {"KELDARAN.CFG", "out/D.ANS", "NONE", "out/D.RIP"},
       {"./.keldaran.lock", "out/.keldaran.lock"}},
      {"none at all", {"/dev/stdin", "NONE", "", "/dev/stdout"}, {}},
      {"the standard streams", {"/dev/fd/0", "/dev/fd/1", "/proc/self/fd/1", "NONE"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    BulletinLocks locks(files.locks());
    std::string problem;
    ASSERT_TRUE(locks.open(c.paths.data(), static_cast<int>(c.paths.size()), true, &problem))
        << problem;
    EXPECT_EQ(files.lock_files, c.lock_files);
    EXPECT_EQ(locks.paths().size(), c.lock_files.size());
  }
}

// Where a directory takes no new file, its lock is in the user's own
// directory, named after the directory's identity.
TEST(BulletinLocks, DirectoryThatTakesNoNewFileHasItsLockInTheUsersDirectory) {
  MemoryFileSystem files;
  files.refused_locks["out"] = LockOpening::Outcome::NO_NEW_FILE;
  BulletinLocks locks(files.locks());
  const char* paths[] = {"out/D.ANS"};
  std::string problem;
  ASSERT_TRUE(locks.open(paths, 1, true, &problem)) << problem;
  FileIdentity out = MemoryFileSystem::identity_of("out");
  char name[64];
  // Both numbers are padded to 16 hexadecimal digits, so the name has a fixed length of 54
  // characters and fits the buffer.
  snprintf(name, sizeof name, "/user-locks/dir-%016llx-%016llx.lock",
           static_cast<unsigned long long>(out.device), static_cast<unsigned long long>(out.inode));
  // The whole list is compared, so a further lock file listed for out/ itself would fail the test
  // too.
  EXPECT_EQ(locks.paths(), std::vector<std::string>{absolute_path(name)});
}

TEST(BulletinLocks, RefusedLockFileIsToldWithWhatToDo) {
  struct Case {
    LockOpening::Outcome outcome;
    const char* told;  // after the lock file's path
  };
  const std::string lock_file = absolute_path("b/.keldaran.lock");
  const Case cases[] = {
      {LockOpening::Outcome::LINK,
       " is a link; it is never followed, so that nobody can point the lock elsewhere (remove "
       "the link)"},
      {LockOpening::Outcome::OTHER_OWNER,
       " belongs to user 1001, not to this user; a lock that another user can hold could stop "
       "every run (remove it, or run as that user)"},
      {LockOpening::Outcome::NOT_A_FILE, " is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    MemoryFileSystem files;
    files.refused_locks["b"] = c.outcome;
    BulletinLocks locks(files.locks());
    // The first directory's lock is not refused, so the refusal comes at the second: one refused
    // lock fails the whole open().
    const char* paths[] = {"a/D.ANS", "b/D.ASC"};
    std::string problem;
    EXPECT_FALSE(locks.open(paths, 2, true, &problem));
    EXPECT_EQ(problem, "the lock file " + lock_file + c.told);
  }
  MemoryFileSystem files;
  files.refused_locks["b"] = LockOpening::Outcome::FAILED;
  BulletinLocks locks(files.locks());
  const char* paths[] = {"b/D.ASC"};
  std::string problem;
  EXPECT_FALSE(locks.open(paths, 1, true, &problem));
  EXPECT_EQ(problem, "cannot open the lock file " + lock_file + ": " + strerror(EACCES));
}

// A run that finds a lock held waits with the yellow line, then says after
// the screen how long it waited and for which process; one that waits in
// vain says so and draws the failure line.
TEST(BulletinLocks, WaitIsToldWithTheHoldersProcessId) {
  {
    MemoryFileSystem files;
    // The count 25 comes out as the 2.5 seconds told below, and 10 as 1 second in the next block,
    // so one unit is a tenth of a second of waiting.
    files.busy_locks["."] = 25;
    ScreenModel screen;
    Messages messages;
    BulletinLocks locks(files.locks());
    const char* paths[] = {"BOARD.CFG", "D.ANS"};
    EXPECT_TRUE(take_bulletin_locks(&files, &screen, &messages, "BOARD.CFG", paths, 2, 10, &locks));
    EXPECT_EQ(messages.lines(),
              std::vector<std::string>{"keldaran: BOARD.CFG: waited 2.5 seconds for another run "
                                       "(process 4242) to let go of the lock file " +
                                       absolute_path(".keldaran.lock")});
    // The waiting line has to be gone from row 11 once the locks are taken.
    EXPECT_EQ(screen.row_text(11), "");
  }
  {
    MemoryFileSystem files;
    files.busy_locks["."] = 10;
    Messages messages;
    BulletinLocks locks(files.locks());
    const char* paths[] = {"D.ANS"};
    EXPECT_TRUE(take_bulletin_locks(&files, nullptr, &messages, "BOARD.CFG", paths, 1, 10, &locks));
    EXPECT_EQ(messages.lines().size(), 1u);
    EXPECT_NE(messages.lines()[0].find("waited 1 second for"), std::string::npos)
        << messages.lines()[0];
  }
  {
    MemoryFileSystem files;
    // With -1 the lock is still held when the limit of 1 second is reached.
    files.busy_locks["."] = -1;
    ScreenModel screen;
    Messages messages;
    BulletinLocks locks(files.locks());
    const char* paths[] = {"D.ANS"};
    EXPECT_FALSE(take_bulletin_locks(&files, &screen, &messages, "BOARD.CFG", paths, 1, 1, &locks));
    EXPECT_EQ(messages.lines(),
              std::vector<std::string>{"keldaran: BOARD.CFG: gave up after waiting 1 second for "
                                       "another run (process 4242) to let go of the lock file " +
                                       absolute_path(".keldaran.lock") +
                                       " (KELDARAN_LOCK_WAIT sets how long)"});
    // The line takes 45 columns, its bells none, so message_column() gives 40 - 45 / 2 = 18, which
    // leaves 17 blanks before it.
    EXPECT_EQ(screen.row_text(11),
              std::string(17, ' ') + "Error Locking BOARD.CFG file ...... Aborting!");
  }
}

}  // namespace
