// Whole-program tests of the lock that keeps runs apart and of inputs that
// would hold a run or --check for ever: another user's lock on the
// configuration, a lock file that is not the run user's, a device as the
// user file, a named pipe as the configuration under --check, and a bad
// KELDARAN_LOCK_WAIT. (Two runs that meet are in signals_test.cc.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}

// Any user who may read the configuration may lock it; that must hold back
// no run.
TEST(RunLockTest, AnotherUsersSharedLockOnTheConfigurationStopsNoRun) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv for another user");
  Board board;
  board.write();
  ASSERT_EQ(chmod(board.dir.at("KELDARAN.CFG").c_str(), 0644), 0);
  RunOptions holding;
  // The lock is taken on a descriptor that the shell hands on to sleep,
  // which takes the shell's place: one process holds the lock and the
  // pipes, and killing it lets go of both at once.
  holding.program = "sh";
  holding.arguments = {"-c", "exec 3<\"$0\" && flock -s 3 && exec sleep 60",
                       board.dir.at("KELDARAN.CFG")};
  holding.unprivileged = true;
  ProgramRun holder(board.dir, holding);
  int probe = open(board.dir.at("KELDARAN.CFG").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (flock(probe, LOCK_EX | LOCK_NB) == 0 && std::chrono::steady_clock::now() < give_up) {
    flock(probe, LOCK_UN);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(probe);
  ASSERT_FALSE(holder.finished()) << "flock as another user did not start";

  board.options.environment = {"KELDARAN_LOCK_WAIT=5"};
  auto start = std::chrono::steady_clock::now();
  RunResult result = board.run();
  long took = elapsed_ms(start);
  holder.send_signal(SIGKILL);
  holder.wait();
  EXPECT_TRUE(exited_with(result, 0)) << result.describe();
  EXPECT_LT(took, 3000);
  EXPECT_FALSE(result.has_line_holding("waited")) << result.errors;
  board.expect_all_new();
}

// A lock file that someone else could hold, or a link put where it goes,
// is refused at once with a line that says why; nothing is replaced and
// nothing the link points at is touched.
TEST(RunLockTest, LockFileOfAnotherUserOrALinkIsRefused) {
  struct Case {
    const char* what;
    bool needs_root;
    void (*make)(const Board& board);
    const char* told;  // after "the lock file PATH"
  };
  const Case cases[] = {
      {"a lock file of another user", true,
       [](const Board& board) {
         board.dir.write(".keldaran.lock", "");
         ASSERT_EQ(chown(board.dir.at(".keldaran.lock").c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID),
                   0);
       },
       " belongs to user 65534, not to this user; a lock that another user can hold could stop "
       "every run (remove it, or run as that user)"},
      {"a link to a file of the run's user", false,
       [](const Board& board) {
         board.dir.write("SECRET", "kept\n", 0600);
         ASSERT_EQ(symlink("SECRET", board.dir.at(".keldaran.lock").c_str()), 0);
       },
       " is a link; it is never followed, so that nobody can point the lock elsewhere (remove "
       "the link)"},
      {"a link to nothing", false,
       [](const Board& board) {
         ASSERT_EQ(symlink("NOWHERE", board.dir.at(".keldaran.lock").c_str()), 0);
       },
       " is a link; it is never followed, so that nobody can point the lock elsewhere (remove "
       "the link)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !running_as_root()) continue;
    Board board;
    board.write();
    c.make(board);
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), failure_row("Error Locking KELDARAN.CFG file ...... Aborting!"));
    EXPECT_EQ(result.errors, "keldaran: KELDARAN.CFG: the lock file " +
                                 board.dir.at(".keldaran.lock") + c.told + "\n");
    board.expect_all_old();
    if (board.dir.exists("SECRET")) {
      EXPECT_EQ(board.dir.read("SECRET"), "kept\n");
    }
    EXPECT_FALSE(board.dir.exists("NOWHERE"));
  }
}

// A device would be read for ever, holding the lock; it is refused before
// it is opened, and --check says so too.
TEST(InputTest, DeviceAsTheUserFileIsRefusedAtOnce) {
  Board board;
  board.config.user_file = "/dev/zero";
  board.write();
  board.options.timeout_ms = 10000;
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(11), open_failure("/dev/zero", "Input"));
  EXPECT_EQ(result.errors,
            "keldaran: KELDARAN.CFG:4: cannot open the user file \"/dev/zero\": it is a device, "
            "not a file of user records\n");
  board.expect_all_old();

  board.options.arguments = {"--check", "KELDARAN.CFG"};
  RunResult check = board.run();
  EXPECT_TRUE(exited_with(check, 1)) << check.describe();
  EXPECT_TRUE(check.has_line_holding(
      "KELDARAN.CFG:4: value 3 (user file) \"/dev/zero\" cannot be read: it is a device"))
      << check.errors;
  EXPECT_NE(check.output.find("/dev/zero: a device, readable"), std::string::npos) << check.output;

  // --list and --preview come in the same way, and refuse it as the run does.
  for (const char* command : {"--list", "--preview", "--preview=rip"}) {
    SCOPED_TRACE(command);
    board.options.arguments = {command, "KELDARAN.CFG"};
    RunResult looked = board.run();
    EXPECT_TRUE(exited_with(looked, 1)) << looked.describe();
    EXPECT_EQ(looked.errors,
              "keldaran: KELDARAN.CFG:4: cannot open the user file \"/dev/zero\": it is a device, "
              "not a file of user records\n");
    EXPECT_EQ(looked.output, "");
  }
}

// --check opens no named pipe: it answers at once, and says a run would
// wait for the pipe's writer. Nobody ever writes either pipe here.
TEST(InputTest, CheckAnswersAtOnceOnNamedPipes) {
  {
    SCOPED_TRACE("the configuration");
    Board board;
    ASSERT_EQ(mkfifo(board.dir.at("KELDARAN.CFG").c_str(), 0644), 0);
    board.options.arguments = {"--check", "KELDARAN.CFG"};
    board.options.timeout_ms = 10000;
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.errors,
              "keldaran: KELDARAN.CFG: is a named pipe: it is not read here, since that waits "
              "for a program to write it, and a run would wait for its writer\n");
  }
  {
    SCOPED_TRACE("the user file");
    Board board;
    board.write_inputs();
    ASSERT_EQ(unlink(board.dir.at("USERS.DAT").c_str()), 0);
    ASSERT_EQ(mkfifo(board.dir.at("USERS.DAT").c_str(), 0644), 0);
    board.options.arguments = {"--check", "KELDARAN.CFG"};
    board.options.timeout_ms = 10000;
    RunResult result = board.run();
    EXPECT_TRUE(result.exited) << result.describe();
    EXPECT_NE(result.output.find(
                  "USERS.DAT: a named pipe (a run waits for a program to write it), readable"),
              std::string::npos)
        << result.output;
  }
}

// --check tells where each lock is and whether a run would wait for it.
TEST(InputTest, CheckTellsWhichProcessHoldsALock) {
  Board board;
  board.write();
  int held = hold_run_lock(board.dir);
  ASSERT_GE(held, 0);
  board.options.arguments = {"--check", "KELDARAN.CFG"};
  RunResult result = board.run();
  close(held);
  EXPECT_NE(result.output.find("lock file " + board.dir.at(".keldaran.lock") +
                               ": held by process 31337; a run would wait for it to end\n"),
            std::string::npos)
      << result.output;
  result = board.run();
  EXPECT_NE(result.output.find("lock file " + board.dir.at(".keldaran.lock") + ": free\n"),
            std::string::npos)
      << result.output;
}

// A KELDARAN_LOCK_WAIT that is no number of seconds is told, and the run
// waits as long as without it.
TEST(InputTest, BadLockWaitIsToldAndTheDefaultHolds) {
  for (const char* setting : {"", "-3", "ten", "999999"}) {
    SCOPED_TRACE(setting);
    Board board;
    board.write();
    board.options.environment = {std::string("KELDARAN_LOCK_WAIT=") + setting};
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 0)) << result.describe();
    EXPECT_EQ(result.error_lines().at(0),
              "keldaran: KELDARAN_LOCK_WAIT \"" + std::string(setting) +
                  "\" is not a number of seconds from 0 to 86400; the run waits 300 seconds");
    board.expect_all_new();
  }
}

}  // namespace
}  // namespace run_harness
