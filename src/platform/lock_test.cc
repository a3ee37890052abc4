#include "platform/lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>

#include "testing/file_system_fixture.h"

namespace {

class LockTest : public FileSystemFixture {
 protected:
  // Opens the lock file |name| in the test's directory (or in |subdirectory|
  // of it).
  LockOpening open_lock(const char* name, bool make, const char* subdirectory = nullptr) {
    std::string where = subdirectory != nullptr ? path(subdirectory) : path(".");
    directory_ = file_system_->open_directory(where.c_str());
    EXPECT_NE(directory_, nullptr) << where;
    if (!directory_) return LockOpening();
    return machine_locks()->open(directory_.get(), name, make);
  }

  std::unique_ptr<Directory> directory_;
};

// Two opens of one lock file keep each other out, as two runs do; the one
// that waits reads the holder's process id.
TEST_F(LockTest, OneHolderAtATimeAndTheOthersReadItsProcessId) {
  LockOpening first = open_lock(".keldaran.lock", true);
  LockOpening second = open_lock(".keldaran.lock", true);
  ASSERT_EQ(first.outcome, LockOpening::Outcome::OPENED);
  ASSERT_EQ(second.outcome, LockOpening::Outcome::OPENED);

  EXPECT_EQ(second.file->holder(), 0) << "a new lock file names no holder";
  ASSERT_EQ(first.file->try_take(), RunLockFile::Take::TAKEN);
  ASSERT_TRUE(first.file->record_holder(123456));
  EXPECT_EQ(second.file->try_take(), RunLockFile::Take::BUSY);
  EXPECT_EQ(second.file->holder(), 123456);

  first.file->release();
  EXPECT_EQ(second.file->try_take(), RunLockFile::Take::TAKEN);
  ASSERT_TRUE(second.file->record_holder(7));
  EXPECT_EQ(first.file->holder(), 7) << "a shorter id leaves nothing of the longer one";
  EXPECT_EQ(first.file->try_take(), RunLockFile::Take::BUSY);
  second.file.reset();
  EXPECT_EQ(first.file->try_take(), RunLockFile::Take::TAKEN) << "closing lets go";
}

TEST_F(LockTest, WithoutMakeAMissingLockFileIsNotMade) {
  LockOpening opening = open_lock(".keldaran.lock", false);
  EXPECT_EQ(opening.outcome, LockOpening::Outcome::FAILED);
  EXPECT_EQ(opening.error, ENOENT);
  EXPECT_EQ(names(), std::vector<std::string>{});
}

#ifndef _WIN32
// The holder's record is the id and its line end alone (LF here), whatever the file
// held before: a longer text is cut, also when the holder's lock was
// checked to be still at its name (when the file's size is known) and
// when it was not.
TEST_F(LockTest, TheHolderRecordIsTheIdAloneWhateverStoodBefore) {
  struct Case {
    const char* before;
    bool checked_at_name;
    const char* shows;
  };
  const Case cases[] = {
      {"", true, "an empty file"},
      {"", false, "an empty file, the name not checked"},
      {"42\n", true, "a shorter id"},
      {"4242\n", true, "an id as long"},
      {"123456789012\n", true, "a longer id"},
      {"123456789012\n", false, "a longer id, the name not checked"},
      {"4242\nand more of a line that some editor left\n", true, "text after an id as long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    write(".keldaran.lock", c.before);
    LockOpening opening = open_lock(".keldaran.lock", true);
    ASSERT_EQ(opening.outcome, LockOpening::Outcome::OPENED);
    ASSERT_EQ(opening.file->try_take(), RunLockFile::Take::TAKEN);
    if (c.checked_at_name) {
      ASSERT_TRUE(opening.file->still_at_its_name());
    }
    ASSERT_TRUE(opening.file->record_holder(4242));
    EXPECT_EQ(read(".keldaran.lock"), "4242\n");
    EXPECT_EQ(opening.file->holder(), 4242);
  }
}

// An open lock file knows whether its name still names it: removed, or
// with another file put at its name, it no longer keeps out a run that
// opens the name.
TEST_F(LockTest, AnOpenLockFileTellsWhetherItsNameStillNamesIt) {
  LockOpening opening = open_lock(".keldaran.lock", true);
  ASSERT_EQ(opening.outcome, LockOpening::Outcome::OPENED);
  EXPECT_TRUE(opening.file->still_at_its_name());
  ASSERT_EQ(rename(path(".keldaran.lock").c_str(), path("moved").c_str()), 0);
  EXPECT_FALSE(opening.file->still_at_its_name()) << "removed";
  write(".keldaran.lock", "");
  EXPECT_FALSE(opening.file->still_at_its_name()) << "another file at the name";
  ASSERT_EQ(rename(path("moved").c_str(), path(".keldaran.lock").c_str()), 0);
  EXPECT_TRUE(opening.file->still_at_its_name()) << "put back";
}

// A lock file that nobody else may hold: made 0600 whatever the umask, and
// one of this user's left open to others is closed to them.
TEST_F(LockTest, LockFileIsOpenToThisUserAlone) {
  mode_t old_mask = umask(0);
  LockOpening made = open_lock(".keldaran.lock", true);
  umask(old_mask);
  ASSERT_EQ(made.outcome, LockOpening::Outcome::OPENED);
  struct stat info;
  ASSERT_EQ(stat(path(".keldaran.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  ASSERT_EQ(chmod(path(".keldaran.lock").c_str(), 0666), 0);
  LockOpening again = open_lock(".keldaran.lock", true);
  ASSERT_EQ(again.outcome, LockOpening::Outcome::OPENED);
  ASSERT_EQ(stat(path(".keldaran.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// What stands at the lock file's name and is refused; nothing is followed,
// made or changed: not the bytes, the mode or the owner of what is there or
// of what it leads to.
TEST_F(LockTest, WhatIsRefusedAtTheName) {
  struct Case {
    const char* what;
    bool needs_root;
    // Makes it at |lock| beside |target|.
    void (*make)(const std::string& lock, const std::string& target);
    LockOpening::Outcome outcome;
  };
  const Case cases[] = {
      {"a link to a file", false,
       [](const std::string& lock, const std::string& target) {
         std::ofstream(target) << "kept";
         ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
       },
       LockOpening::Outcome::LINK},
      {"a link to nothing", false,
       [](const std::string& lock, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
       },
       LockOpening::Outcome::LINK},
      {"a directory", false,
       [](const std::string& lock, const std::string&) {
         std::filesystem::create_directories(lock);
       },
       LockOpening::Outcome::NOT_A_FILE},
      {"a named pipe", false,
       [](const std::string& lock, const std::string&) {
         ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
       },
       LockOpening::Outcome::NOT_A_FILE},
      {"a hard link to a file of this user", false,
       [](const std::string& lock, const std::string& target) {
         std::ofstream(target) << "kept";
         ASSERT_EQ(chmod(target.c_str(), 0644), 0);
         ASSERT_EQ(link(target.c_str(), lock.c_str()), 0);
       },
       LockOpening::Outcome::OTHER_NAMES},
      {"a file of another user", true,
       [](const std::string& lock, const std::string&) {
         std::ofstream(lock) << "kept";
         ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
         ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
       },
       LockOpening::Outcome::OTHER_OWNER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) continue;
    TearDown();
    SetUp();
    c.make(path(".keldaran.lock"), path("target"));
    std::vector<std::string> before = names();
    struct stat was = {}, now = {};
    lstat(path(".keldaran.lock").c_str(), &was);
    LockOpening opening = open_lock(".keldaran.lock", true);
    EXPECT_EQ(opening.outcome, c.outcome);
    EXPECT_EQ(opening.file, nullptr);
    EXPECT_EQ(names(), before);
    ASSERT_EQ(lstat(path(".keldaran.lock").c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_size, was.st_size);
    if (std::filesystem::exists(path("target"))) {
      EXPECT_EQ(read("target"), "kept");
    }
    if (c.outcome == LockOpening::Outcome::OTHER_OWNER) {
      EXPECT_EQ(opening.owner, 65534);
    }
  }
}

TEST_F(LockTest, ADirectoryThatTakesNoNewFileSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may make files in any directory";
  std::filesystem::create_directories(path("closed"));
  ASSERT_EQ(chmod(path("closed").c_str(), 0555), 0);
  LockOpening opening = open_lock(".keldaran.lock", true, "closed");
  EXPECT_EQ(opening.outcome, LockOpening::Outcome::NO_NEW_FILE);
  EXPECT_EQ(opening.error, EACCES);
}

// The user's own lock directory is found again by every run, belongs to
// this user and is open to nobody else: for root under /run, for other
// users in /tmp under a name nobody can guess.
TEST_F(LockTest, UserDirectoryIsThisUsersAloneAndTheSameForEveryRun) {
  std::unique_ptr<Directory> directory, again, without_make;
  std::string where, where_again, where_without_make;
  LockOpening opening = machine_locks()->user_directory(true, &directory, &where);
  ASSERT_EQ(opening.outcome, LockOpening::Outcome::OPENED);
  ASSERT_EQ(machine_locks()->user_directory(true, &again, &where_again).outcome,
            LockOpening::Outcome::OPENED);
  ASSERT_EQ(machine_locks()->user_directory(false, &without_make, &where_without_make).outcome,
            LockOpening::Outcome::OPENED);
  EXPECT_EQ(where_again, where);
  EXPECT_EQ(where_without_make, where);
  EXPECT_EQ(again->identity(), directory->identity());
  if (geteuid() == 0) {
    EXPECT_EQ(where, "/run/keldaran");
  } else {
    std::string prefix = "/tmp/keldaran-" + std::to_string(geteuid()) + "-";
    EXPECT_EQ(where.rfind(prefix, 0), 0u) << where;
    EXPECT_EQ(where.size(), prefix.size() + 6) << where;
  }
  struct stat info;
  ASSERT_EQ(lstat(where.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Directories of other users at the names this user's lock directory
// might have in /tmp, made first, are passed over: a run of this user
// makes or finds its own.
TEST_F(LockTest, AnotherUsersDirectoriesWhereTheUserDirectoryMightBeArePassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // A run of user 65534, whose place is in /tmp, played in a child.
  std::string decoys[] = {"/tmp/keldaran-65534", "/tmp/keldaran-65534-", "/tmp/keldaran-65534-0"};
  for (const std::string& decoy : decoys) {
    mkdir(decoy.c_str(), 0700);
    ASSERT_EQ(chown(decoy.c_str(), 0, 0), 0);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::unique_ptr<Directory> directory;
    std::string where;
    LockOpening opening = machine_locks()->user_directory(true, &directory, &where);
    struct stat info;
    bool good = opening.outcome == LockOpening::Outcome::OPENED &&
                lstat(where.c_str(), &info) == 0 && info.st_uid == 65534 &&
                (info.st_mode & 07777) == 0700 && where.rfind("/tmp/keldaran-65534-", 0) == 0;
    for (const std::string& decoy : decoys) good = good && where != decoy;
    _exit(good ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (const std::string& decoy : decoys) {
    struct stat info;
    ASSERT_EQ(lstat(decoy.c_str(), &info), 0) << decoy;
    EXPECT_EQ(info.st_uid, 0u) << decoy << " is left as it was";
    rmdir(decoy.c_str());
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

}  // namespace
