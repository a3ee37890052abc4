// Whole-program tests of runs that are stopped or that meet another run:
// signals during the scan and during the commit, signals ignored from the
// start, kills at random moments, the temporaries a killed run leaves, and
// a second run that writes the same bulletins while the first still goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// A large board, so that a run lasts long enough to be caught mid-way.
constexpr int LARGE_BOARD = 100000;

// Waits until |run| holds its three temporary bulletins open: the scan has
// begun.
void wait_for_scan(ProgramRun* run, const RunDirectory& dir) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (run->open_temporaries(dir) < 3 && !run->finished() &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Makes the board's user file a pipe held open for writing, so that a run's
// reads wait instead of ending, and puts three users in USERS.REG for a run
// whose configuration names that file. Returns the pipe's writing end, or -1.
int make_user_file_a_pipe(Board* board) {
  board->dir.write("USERS.REG", three_users());
  if (unlink(board->dir.at("USERS.DAT").c_str()) != 0) return -1;
  if (mkfifo(board->dir.at("USERS.DAT").c_str(), 0644) != 0) return -1;
  return open(board->dir.at("USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
}

// |first| is held in its scan by the pipe |writer|: checks that |second|
// waits meanwhile, then lets the first run end and waits for both, which
// must end well; |*second_result| is the second's.
void let_first_end_after_second_waited(ProgramRun* first, ProgramRun* second, int writer,
                                       RunResult* second_result) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(second->finished()) << "the second run did not wait";
  ASSERT_EQ(write(writer, three_users().data(), three_users().size()),
            static_cast<ssize_t>(three_users().size()));
  close(writer);

  RunResult first_result = first->wait();
  *second_result = second->wait();
  ASSERT_TRUE(exited_with(first_result, 0)) << first_result.describe();
  ASSERT_TRUE(exited_with(*second_result, 0)) << second_result->describe();
}

// -- Signals ---------------------------------------------------------------

// The run is held in its scan by a user file that is a pipe nobody closes,
// and stopped there.
TEST(SignalTest, RunStoppedBySignalSaysSo) {
  struct Case {
    int signal_number;
    const char* notice;
  };
  const Case cases[] = {
      {SIGTERM,
       "keldaran: stopped by SIGTERM before the end of the run; unfinished bulletins "
       "were removed\n"},
      {SIGINT,
       "keldaran: stopped by SIGINT (interrupt) before the end of the run; unfinished "
       "bulletins were removed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    Board board;
    ASSERT_EQ(mkfifo(board.dir.at("USERS.DAT").c_str(), 0644), 0);
    // Held open for writing, so that the run's reads wait instead of ending.
    int writer = open(board.dir.at("USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    board.dir.write("KELDARAN.CFG", board.config.text());
    ProgramRun run(board.dir, board.options);
    // The bulletins are begun before the scan starts.
    for (int waited = 0; run.open_temporaries(board.dir) < 3 && waited < 5000; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(run.open_temporaries(board.dir), 3);
    run.send_signal(c.signal_number);
    RunResult result = run.wait();
    close(writer);
    EXPECT_TRUE(result.signalled) << result.describe();
    EXPECT_EQ(result.signal_number, c.signal_number);
    EXPECT_EQ(result.errors, c.notice);
    board.expect_no_temporaries();
  }
}

// Every signal whose default ends the process cleans up as it comes during
// the scan, at its start or a few milliseconds into it: the old bulletins
// stand and no temporary is left, on file systems with unnamed temporaries
// and on those without.
TEST(SignalTest, FatalSignalsDuringTheScanLeaveNothing) {
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 10000);
  for (bool named : {false, true}) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                              SIGVTALRM, SIGPROF}) {
      int delay = delay_us(random);
      SCOPED_TRACE(std::string(strsignal(signal_number)) + (named ? ", named temporaries" : "") +
                   ", " + std::to_string(delay) + " us into the scan");
      Board board;
      board.write(many_donators(LARGE_BOARD));
      if (named) {
        board.options.environment = plain_rename_environment();
      }
      ProgramRun run(board.dir, board.options);
      wait_for_scan(&run, board.dir);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      run.send_signal(signal_number);
      RunResult result = run.wait();
      EXPECT_TRUE(result.signalled && result.signal_number == signal_number) << result.describe();
      board.expect_all_old();
      board.expect_no_temporaries();
    }
  }
}

// A signal that was ignored when the run started (nohup, a script's
// background job) stays ignored: the run finishes.
TEST(SignalTest, IgnoredSignalsStayIgnored) {
  for (int signal_number : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    Board board;
    board.write(many_donators(LARGE_BOARD));
    board.options.ignored_signals = {signal_number};
    ProgramRun run(board.dir, board.options);
    wait_for_scan(&run, board.dir);
    run.send_signal(signal_number);
    RunResult result = run.wait();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    board.expect_all_new(LARGE_BOARD);
  }
}

// Waits until the first |count| bulletins are new while the next is not:
// the commit, slowed by |board|'s wrapper, is under way.
void wait_for_commit(const Board& board, ProgramRun* run, int count) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!board.is_new(count - 1) && !run->finished() &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A signal during the commit waits for it: the set is all new, never split.
// With nothing left to undo, the run then ends as it would have: status 0,
// its summary, and a last line that says it was stopped after every
// bulletin was replaced. Each exchange is slowed so that the signal comes
// between two of them. Besides the usual ones, those a UPS daemon, a
// watchdog or a queue sends.
TEST(SignalTest, SignalDuringTheCommitNeverSplitsTheSet) {
  REQUIRE(can_strace(), "needs strace");
  for (int signal_number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPWR, SIGABRT, SIGIO, SIGSYS, SIGRTMIN + 2}) {
    SCOPED_TRACE(strsignal(signal_number));
    Board board;
    board.write();
    run_under_strace(&board.options, "renameat2:delay_enter=300000");
    ProgramRun run(board.dir, board.options);
    wait_for_commit(board, &run, 1);
    ASSERT_FALSE(board.is_new(1)) << "the signal must come before the second exchange";
    // strace passes the signal on to the program it runs.
    pid_t program = run.program_pid();
    ASSERT_GT(program, 0);
    kill(program, signal_number);
    RunResult result = run.wait();
    EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    board.expect_all_new();
    board.expect_no_temporaries();
    std::vector<std::string> lines = result.error_lines();
    ASSERT_EQ(lines.size(), 2u) << result.errors;
    EXPECT_EQ(lines[0],
              "keldaran: 3 users read, 2 donators listed, 1 excluded; replaced \"DONORS.ANS\", "
              "\"DONORS.ASC\", \"DONORS.RIP\"");
    if (signal_number == SIGTERM) {
      EXPECT_EQ(lines[1], "keldaran: stopped by SIGTERM after every bulletin was replaced");
    } else {
      EXPECT_EQ(lines[1].find("keldaran: stopped by "), 0u) << lines[1];
    }
  }
}

// Killed outright between the second and the third exchange, a run leaves
// the set mixed, with the old bulletins under hidden names and the commit
// record beside the configuration. The next run puts all three old
// bulletins back first, says so, then replaces them.
TEST(SignalTest, NextRunPutsTheOldSetBackAfterAKillMidCommit) {
  REQUIRE(can_strace(), "needs strace");
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "link and rename" : "exchange");
    Board board;
    board.write();
    if (named) board.options.environment = plain_rename_environment();
    RunOptions slow = board.options;
    run_under_strace(&slow, named ? "renameat:delay_enter=300000" : "renameat2:delay_enter=300000");
    ProgramRun run(board.dir, slow);
    wait_for_commit(board, &run, 2);
    ASSERT_FALSE(board.is_new(2)) << "the kill must come before the third exchange";
    pid_t program = run.program_pid();
    ASSERT_GT(program, 0);
    kill(program, SIGKILL);
    run.wait();
    EXPECT_TRUE(board.is_new(0) && board.is_new(1));
    EXPECT_TRUE(board.dir.exists(".KELDARAN.CFG.keldaran-journal"));

    // --check tells of the record, and leaves it.
    RunResult check = run_built_keldaran(board.dir, {"--check"});
    EXPECT_NE(check.errors.find("keldaran: \".KELDARAN.CFG.keldaran-journal\": a run was stopped "
                                "while it put its bulletins in place and left this record of its "
                                "commit; the next run puts the old bulletins back first\n"),
              std::string::npos)
        << check.errors;
    EXPECT_TRUE(board.dir.exists(".KELDARAN.CFG.keldaran-journal"));

    // The next run finds no user file, but only after it has put the old
    // set back: the old set stands, whole.
    ASSERT_EQ(rename(board.dir.at("USERS.DAT").c_str(), board.dir.at("USERS.OFF").c_str()), 0);
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    ASSERT_FALSE(result.error_lines().empty());
    EXPECT_EQ(result.error_lines().at(0),
              "keldaran: \".KELDARAN.CFG.keldaran-journal\": a run was stopped while it put its "
              "bulletins in place; its old bulletins were put back first: \"DONORS.ANS\", "
              "\"DONORS.ASC\"");
    board.expect_all_old();
    board.expect_no_temporaries();
    EXPECT_FALSE(board.dir.exists(".KELDARAN.CFG.keldaran-journal"));

    ASSERT_EQ(rename(board.dir.at("USERS.OFF").c_str(), board.dir.at("USERS.DAT").c_str()), 0);
    result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    board.expect_all_new();
    board.expect_no_temporaries();
  }
}

// -- Kills -----------------------------------------------------------------

// Killed at moments spread over the whole run, and many of them near its
// end where the bulletins are synced and put in place, a run may leave the
// set mixed, but never a torn bulletin once the next run has begun: that
// run puts the old set back first. Checked with every bulletin exchanged,
// every one rewritten in place (each has a second name), and a mix. The
// next run here finds no user file, so that it only recovers; a whole run
// at the end sweeps what killed runs left before their records.
TEST(SignalTest, RunKilledAtRandomMomentsLeavesAWholeSetAfterTheNextRun) {
  constexpr int DONATORS = 60000;
  constexpr int KILLS = 40;
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const char* const MODES[] = {"exchanged", "rewritten in place", "mixed"};
  for (int mode = 0; mode < 3; mode++) {
    SCOPED_TRACE(MODES[mode]);
    Board board;
    board.write_inputs(many_donators(DONATORS));
    auto link_bulletins = [&] {
      for (int i = 0; i < 3; i++) {
        std::string second = board.dir.at(std::string("LINK") + std::to_string(i));
        unlink(second.c_str());
        if (mode == 1 || (mode == 2 && i == 1)) {
          EXPECT_EQ(link(board.dir.at(BULLETINS[i]).c_str(), second.c_str()), 0);
        }
      }
    };
    std::string complete[3];
    auto start = std::chrono::steady_clock::now();
    RunResult reference = board.run();
    long run_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    ASSERT_TRUE(exited_with(reference, 0)) << reference.describe();
    for (int i = 0; i < 3; i++) complete[i] = board.dir.read(BULLETINS[i]);
    ASSERT_EQ(footer_count(complete[1]), DONATORS);

    std::uniform_int_distribution<long> anywhere(0, run_us);
    std::uniform_int_distribution<long> near_end(run_us * 7 / 10, run_us * 11 / 10);
    int kept_old = 0, replaced = 0;
    for (int attempt = 0; attempt < KILLS; attempt++) {
      long delay_us = attempt % 2 == 0 ? anywhere(random) : near_end(random);
      SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us of a " +
                   std::to_string(run_us) + " us run");
      write_old_bulletins(board.dir);
      link_bulletins();
      ProgramRun run(board.dir, board.options);
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      run.send_signal(SIGKILL);
      RunResult result = run.wait();
      ASSERT_FALSE(result.timed_out);

      ASSERT_EQ(rename(board.dir.at("USERS.DAT").c_str(), board.dir.at("USERS.OFF").c_str()), 0);
      RunResult recovery = board.run();
      ASSERT_EQ(rename(board.dir.at("USERS.OFF").c_str(), board.dir.at("USERS.DAT").c_str()), 0);
      EXPECT_TRUE(exited_with(recovery, 1)) << recovery.describe();
      int old_count = 0, new_count = 0;
      for (int i = 0; i < 3; i++) {
        std::string now = board.dir.read(BULLETINS[i]);
        if (now == OLD_BULLETINS[i]) {
          old_count++;
        } else if (now == complete[i]) {
          new_count++;
        } else {
          ADD_FAILURE() << BULLETINS[i] << " holds " << now.size() << " bytes: neither the old "
                        << OLD_BULLETINS[i].size() << " nor the complete " << complete[i].size();
        }
      }
      EXPECT_TRUE(old_count == 3 || new_count == 3) << old_count << " old, " << new_count << " new";
      kept_old += old_count;
      replaced += new_count;
    }
    // What a killed run left before its record was written is swept by the
    // next whole run.
    RunResult last = board.run();
    ASSERT_TRUE(exited_with(last, 0)) << last.describe();
    board.expect_no_temporaries();
    // The kills must have hit the run, not only its end.
    EXPECT_GT(kept_old, 0);
    RecordProperty(std::string("bulletins_kept_old_") + std::to_string(mode), kept_old);
    RecordProperty(std::string("bulletins_replaced_") + std::to_string(mode), replaced);
  }
}

// Runs killed outright leave named temporaries behind where there are no
// unnamed ones; the next run of the board removes them (and only them).
TEST(SignalTest, NextRunRemovesTemporariesOfKilledRuns) {
  Board board;
  board.write(many_donators(LARGE_BOARD));
  board.dir.write(".DONORS.ASC.keep", "not ours\n");
  board.options.environment = plain_rename_environment();
  int left = 0;
  for (int kill_number = 0; kill_number < 20; kill_number++) {
    ProgramRun run(board.dir, board.options);
    wait_for_scan(&run, board.dir);
    run.send_signal(SIGKILL);
    run.wait();
    left = static_cast<int>(board.dir.temporaries().size());
  }
  EXPECT_GE(left, 3) << "each killed run leaves its three temporaries";
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  board.expect_all_new(LARGE_BOARD);
  board.expect_no_temporaries();
  EXPECT_EQ(board.dir.read(".DONORS.ASC.keep"), "not ours\n");

  // With unnamed temporaries, a killed run leaves nothing at all.
  board.options.environment.clear();
  for (int kill_number = 0; kill_number < 5; kill_number++) {
    ProgramRun run(board.dir, board.options);
    wait_for_scan(&run, board.dir);
    run.send_signal(SIGKILL);
    run.wait();
    board.expect_no_temporaries();
  }
}

// -- Two runs at once -------------------------------------------------------

// A second run of one configuration waits for the first to end, so that each
// set of bulletins comes whole from one run. The first run's syncs are
// slowed to hold it in its commit.
TEST(SignalTest, OverlappingRunsEachLeaveAWholeSet) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  RunOptions slow = board.options;
  run_under_strace(&slow, "fsync:delay_enter=400000");
  ProgramRun first(board.dir, slow);
  wait_for_scan(&first, board.dir);
  // The second run reads a user file with one more donator.
  board.dir.write("USERS.NEW", three_users() + user_record("DORA", 0, 1));
  ASSERT_EQ(rename(board.dir.at("USERS.NEW").c_str(), board.dir.at("USERS.DAT").c_str()), 0);
  ProgramRun second(board.dir, board.options);
  RunResult first_result = first.wait();
  RunResult second_result = second.wait();
  ASSERT_TRUE(exited_with(first_result, 0)) << first_result.describe();
  ASSERT_TRUE(exited_with(second_result, 0)) << second_result.describe();
  board.expect_all_new(3);
  EXPECT_EQ(second_result.row(11), "") << "the waiting line is gone again";
}

// The configuration saved by rename (as an editor or sed -i saves it) while
// a run holds the lock keeps a second run waiting all the same; once it has
// the lock, the second says for how long it waited and for which process.
// The first run is held in its scan by a user file that is a pipe nobody
// closes.
TEST(SignalTest, ConfigurationSavedByRenameStillKeepsASecondRunWaiting) {
  Board board;
  board.write();
  int writer = make_user_file_a_pipe(&board);
  ASSERT_GE(writer, 0);
  ProgramRun first(board.dir, board.options);
  wait_for_scan(&first, board.dir);

  TestConfig edited = board.config;
  edited.user_file = "USERS.REG";
  board.dir.write("KELDARAN.NEW", edited.text());
  ASSERT_EQ(rename(board.dir.at("KELDARAN.NEW").c_str(), board.dir.at("KELDARAN.CFG").c_str()), 0);
  ProgramRun second(board.dir, board.options);
  RunResult second_result;
  let_first_end_after_second_waited(&first, &second, writer, &second_result);
  if (HasFatalFailure()) return;
  board.expect_all_new(2);
  std::string waited = "keldaran: KELDARAN.CFG: waited ";
  std::string holder = " seconds for another run (process " + std::to_string(first.pid()) +
                       ") to let go of the lock file " + board.dir.at(".keldaran.lock");
  std::vector<std::string> lines = second_result.error_lines();
  ASSERT_EQ(lines.size(), 2u) << second_result.errors;
  EXPECT_EQ(lines[0].rfind(waited, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(holder), std::string::npos) << lines[0];
  double seconds = std::stod(lines[0].substr(waited.size()));
  EXPECT_GE(seconds, 1.0) << lines[0];
}

// Runs of two configurations in two directories that share a bulletin do
// not overlap either: the second waits for the first.
TEST(SignalTest, RunsOfTwoConfigurationsThatShareABulletinDoNotOverlap) {
  Board board;
  board.write();
  int writer = make_user_file_a_pipe(&board);
  ASSERT_GE(writer, 0);
  ProgramRun first(board.dir, board.options);
  wait_for_scan(&first, board.dir);

  board.dir.make_directory("other");
  TestConfig other = board.config;
  other.user_file = "USERS.REG";
  other.ansi_path = "other/DONORS.ANS";
  other.ascii_path = "NONE";
  board.dir.write("other/OTHER.CFG", other.text());
  RunOptions second_options = board.options;
  second_options.arguments = {"other/OTHER.CFG"};
  ProgramRun second(board.dir, second_options);
  RunResult second_result;
  let_first_end_after_second_waited(&first, &second, writer, &second_result);
  if (HasFatalFailure()) return;
  EXPECT_EQ(second_result.errors.rfind("keldaran: other/OTHER.CFG: waited ", 0), 0u)
      << second_result.errors;
  board.expect_all_new(2);
  EXPECT_TRUE(board.dir.exists("other/DONORS.ANS"));
}

// A second run gives up after KELDARAN_LOCK_WAIT seconds with a line of its
// own, status 1 and nothing replaced; the line after the screen names the
// process that holds the lock.
TEST(SignalTest, SecondRunGivesUpOnAWedgedFirst) {
  Board board;
  board.write();
  int held = hold_run_lock(board.dir);
  ASSERT_GE(held, 0);
  board.options.environment = {"KELDARAN_LOCK_WAIT=1"};
  RunResult result = board.run();
  close(held);
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(11), failure_row("Error Locking KELDARAN.CFG file ...... Aborting!"));
  EXPECT_EQ(result.errors,
            "keldaran: KELDARAN.CFG: gave up after waiting 1 second for another run (process "
            "31337) to let go of the lock file " +
                board.dir.at(".keldaran.lock") + " (KELDARAN_LOCK_WAIT sets how long)\n");
  board.expect_all_old();
}

}  // namespace
}  // namespace run_harness
