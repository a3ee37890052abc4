/*
 * Runs the machine's real lock files inside the fixture's directory, apart from the user directory
 * test, which works in /tmp. Two opens within one process stand in for two runs, taking, recording
 * and releasing the lock in turn. The other tests check what an open makes, what it refuses and
 * which outcome it reports. Those that rest on POSIX modes, links, pipes and owners are left out
 * on Windows, and two of them depend on whether the user is root.
 */
#include "platform/lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

#include "testing/file_system_fixture.h"

namespace {

using LockTest = FileSystemFixture;

// Cuts at the last separator of either kind, so "/tmp/t/x" gives "/tmp/t". The last name need not
// exist; the tests pass path("x") just to learn the fixture's directory.
std::string directory_of(const std::string& path) {
  return path.substr(0, path.find_last_of("/\\"));
}

// Two opens of one lock file keep each other out, as two runs do; the one
// that waits reads the holder's process id.
TEST_F(LockTest, OneHolderAtATimeAndTheOthersReadItsProcessId) {
  std::string directory = directory_of(path("x"));
  Locks* locks = machine_locks();
  LockOpening first = locks->open(directory, ".keldaran.lock", true);
  LockOpening second = locks->open(directory, ".keldaran.lock", true);
  ASSERT_EQ(first.outcome, LockOpening::Outcome::OPENED);
  ASSERT_EQ(second.outcome, LockOpening::Outcome::OPENED);

  // Read before anyone records an id: the file has just been made and is empty.
  EXPECT_EQ(second.file->holder(), 0) << "a new lock file names no holder";
  ASSERT_EQ(first.file->try_take(), RunLockFile::Take::TAKEN);
  ASSERT_TRUE(first.file->record_holder(123456));
  EXPECT_EQ(second.file->try_take(), RunLockFile::Take::BUSY);
  EXPECT_EQ(second.file->holder(), 123456);

  first.file->release();
  // |second| was refused above and kept its file open, so it can try again without another open.
  EXPECT_EQ(second.file->try_take(), RunLockFile::Take::TAKEN);
  ASSERT_TRUE(second.file->record_holder(7));
  EXPECT_EQ(first.file->holder(), 7) << "a shorter id leaves nothing of the longer one";
  EXPECT_EQ(first.file->try_take(), RunLockFile::Take::BUSY);
  // |second| still holds the lock here, so the take below can succeed only if destroying its file
  // drops it.
  second.file.reset();
  EXPECT_EQ(first.file->try_take(), RunLockFile::Take::TAKEN) << "closing lets go";
}

// The empty listing matters as much as the error: an open without |make| must leave no file
// behind.
TEST_F(LockTest, WithoutMakeAMissingLockFileIsNotMade) {
  LockOpening opening = machine_locks()->open(directory_of(path("x")), ".keldaran.lock", false);
  EXPECT_EQ(opening.outcome, LockOpening::Outcome::FAILED);
  EXPECT_EQ(opening.error, ENOENT);
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(LockTest, DirectoryIdentityIsTheDirectorys) {
  std::filesystem::create_directories(path("a"));
  FileIdentity a, again, parent;
  ASSERT_TRUE(machine_locks()->directory_identity(path("a"), &a));
  // Another spelling of the same directory must give an equal identity, so locks can be matched by
  // directory and not by path text.
  ASSERT_TRUE(machine_locks()->directory_identity(path("a") + "/.", &again));
  ASSERT_TRUE(machine_locks()->directory_identity(directory_of(path("a")), &parent));
  EXPECT_EQ(a, again);
  EXPECT_NE(a, parent);
  write("file", "x");
  FileIdentity file;
  // A path that exists but is no directory is refused too.
  EXPECT_FALSE(machine_locks()->directory_identity(path("file"), &file));
}

#ifndef _WIN32
// A lock file that nobody else may hold: made 0600 whatever the umask, and
// one of this user's left open to others is closed to them.
TEST_F(LockTest, LockFileIsOpenToThisUserAlone) {
  std::string directory = directory_of(path("x"));
  // With no mask the mode asked for arrives in full, so 0600 below comes from the code and not
  // from the umask of whoever runs the test.
  mode_t old_mask = umask(0);
  LockOpening made = machine_locks()->open(directory, ".keldaran.lock", true);
  // Put back before the first ASSERT, which would leave the test on failure and the mask at 0 for
  // those after it.
  umask(old_mask);
  ASSERT_EQ(made.outcome, LockOpening::Outcome::OPENED);
  struct stat info;
  ASSERT_EQ(stat(path(".keldaran.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // Loosens the existing file, so the second open has to tighten it and not merely make it well.
  ASSERT_EQ(chmod(path(".keldaran.lock").c_str(), 0666), 0);
  LockOpening again = machine_locks()->open(directory, ".keldaran.lock", true);
  ASSERT_EQ(again.outcome, LockOpening::Outcome::OPENED);
  ASSERT_EQ(stat(path(".keldaran.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// What stands at the lock file's name and is refused; nothing is followed,
// made or changed.
TEST_F(LockTest, WhatIsRefusedAtTheName) {
  struct Case {
    const char* what;
    // Makes it at |lock| beside |target|.
    void (*make)(const std::string& lock, const std::string& target);
    LockOpening::Outcome outcome;
  };
  const Case cases[] = {
      {"a link to a file",
       [](const std::string& lock, const std::string& target) {
         std::ofstream(target) << "kept";
         ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
       },
       LockOpening::Outcome::LINK},
      {"a link to nothing",
       [](const std::string& lock, const std::string& target) {
         // |target| is not made here. An open that followed the link would create it, and the
         // names compared below would show one more.
         ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
       },
       LockOpening::Outcome::LINK},
      {"a directory",
       [](const std::string& lock, const std::string&) {
         std::filesystem::create_directories(lock);
       },
       LockOpening::Outcome::NOT_A_FILE},
      {"a named pipe",
       [](const std::string& lock, const std::string&) {
         // Opening a pipe can wait for its other end, so this case also shows that the refusal
         // comes without waiting.
         ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
       },
       LockOpening::Outcome::NOT_A_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tears the fixture down and sets it up again, so that no case meets what the one before left
    // at the lock's name.
    TearDown();
    SetUp();
    c.make(path(".keldaran.lock"), path("target"));
    // Taken after the case has put its entry in place, so any difference later is the open's
    // doing.
    std::vector<std::string> before = names();
    LockOpening opening = machine_locks()->open(directory_of(path("x")), ".keldaran.lock", true);
    EXPECT_EQ(opening.outcome, c.outcome);
    EXPECT_EQ(opening.file, nullptr);
    EXPECT_EQ(names(), before);
    // Holds for the link to a file alone; its bytes show that nothing was written through the
    // link.
    if (std::filesystem::exists(path("target"))) {
      EXPECT_EQ(read("target"), "kept");
    }
  }
}

TEST_F(LockTest, AnotherUsersLockFileIsRefusedWithItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  write(".keldaran.lock", "");
  // The file now belongs to user 65534 while the test runs as 0, so the owner check refuses it
  // although root could open it.
  ASSERT_EQ(chown(path(".keldaran.lock").c_str(), 65534, 65534), 0);
  LockOpening opening = machine_locks()->open(directory_of(path("x")), ".keldaran.lock", true);
  EXPECT_EQ(opening.outcome, LockOpening::Outcome::OTHER_OWNER);
  EXPECT_EQ(opening.owner, 65534);
}

TEST_F(LockTest, ADirectoryThatTakesNoNewFileSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may make files in any directory";
  std::filesystem::create_directories(path("closed"));
  // 0555 allows searching but not writing: the lookup finds no lock file, and it is making one
  // that fails with EACCES.
  ASSERT_EQ(chmod(path("closed").c_str(), 0555), 0);
  LockOpening opening = machine_locks()->open(path("closed"), ".keldaran.lock", true);
  EXPECT_EQ(opening.outcome, LockOpening::Outcome::NO_NEW_FILE);
  EXPECT_EQ(opening.error, EACCES);
}

// Uses the user's real directory under /tmp, which may stand there already from an earlier run and
// remains afterwards.
TEST_F(LockTest, UserDirectoryIsThisUsersAlone) {
  std::string directory;
  LockOpening opening = machine_locks()->user_directory(true, &directory);
  ASSERT_EQ(opening.outcome, LockOpening::Outcome::OPENED);
  EXPECT_EQ(directory, "/tmp/keldaran-" + std::to_string(geteuid()));
  struct stat info;
  // lstat, so that a link to a directory would not pass for the directory itself.
  ASSERT_EQ(lstat(directory.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 077, 0u);
}
#endif

}  // namespace
