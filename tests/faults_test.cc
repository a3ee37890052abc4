// Whole-program tests of runs that fail: a configuration, user file or
// bulletin that cannot be opened, read or written, a write limit at every
// byte of the bulletins, a full disk, too little memory, and system calls
// made to fail at one exact point (through strace). Whatever fails, the run
// says so on its failure line and every old bulletin keeps its bytes. Last,
// user files that other programs change while a run reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// -- Inputs and bulletins that cannot be opened, read or written ----------

// Each of the failing opens ends the run before any bulletin is replaced
// and before any new file appears: the directory holds exactly what it held.
TEST(FaultTest, FailedOpenLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(TestConfig*, RunDirectory*)> change;
    std::vector<std::string> arguments;
    std::string row_11;
  };
  const Case cases[] = {
      {"a named configuration that is missing, though KELDARAN.CFG exists",
       nullptr,
       {"MISSING.CFG"},
       open_failure("MISSING.CFG", "Input")},
      {"the first argument is the one opened",
       nullptr,
       {"MISSING.CFG", "KELDARAN.CFG"},
       open_failure("MISSING.CFG", "Input")},
      {"a user file that is missing",
       [](TestConfig* c, RunDirectory*) { c->user_file = "GONE.DAT"; },
       {"KELDARAN.CFG"},
       open_failure("GONE.DAT", "Input")},
      {"an empty user file path",
       [](TestConfig* c, RunDirectory*) { c->user_file = ""; },
       {"KELDARAN.CFG"},
       open_failure("", "Input")},
      {"ANSI opened, then an ASCII path in a missing directory",
       [](TestConfig* c, RunDirectory*) { c->ascii_path = "nowhere/DONORS.ASC"; },
       {"KELDARAN.CFG"},
       open_failure("nowhere/DONORS.ASC", "Output")},
      {"an empty ASCII path",
       [](TestConfig* c, RunDirectory*) { c->ascii_path = ""; },
       {"KELDARAN.CFG"},
       open_failure("", "Output")},
      {"ANSI and ASCII opened, then a RIP path that is a directory",
       [](TestConfig* c, RunDirectory* d) {
         c->rip_path = "adir";
         d->make_directory("adir");
       },
       {"KELDARAN.CFG"},
       open_failure("adir", "Output")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    TestConfig config;
    if (c.change) c.change(&config, &dir);
    dir.write("USERS.DAT", three_users());
    dir.write("KELDARAN.CFG", config.text());
    dir.write("DONORS.ANS", OLD_BULLETINS[0]);
    dir.write("DONORS.RIP", OLD_BULLETINS[2]);
    std::vector<std::string> before = dir.entries();

    RunResult result = run_built_keldaran(dir, c.arguments);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), c.row_11);
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(dir.read("DONORS.ANS"), OLD_BULLETINS[0]);
    EXPECT_EQ(dir.read("DONORS.RIP"), OLD_BULLETINS[2]);
    EXPECT_FALSE(dir.exists("DONORS.ASC"));
  }
}

// A user file that opens but cannot be read (the first read of a process's
// own memory fails with EIO) fails the run; a directory is not opened at all.
TEST(FaultTest, UnreadableUserFileFailsTheRunAndReplacesNothing) {
  struct Case {
    const char* user_file;
    std::string row_11;
  } cases[] = {
      {"/proc/self/mem", failure_row("Error Reading /proc/self/mem file ...... Aborting!")},
      {"adir", open_failure("adir", "Input")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_file);
    Board board;
    board.dir.make_directory("adir");
    board.config.user_file = c.user_file;
    board.write();
    std::vector<std::string> before = board.dir.entries();

    RunResult result = board.run();

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), c.row_11);
    board.expect_all_old();
    EXPECT_EQ(board.dir.entries(), before);
  }
}

// A configuration that cannot be read to its end, or is a directory, fails
// the run; nothing is replaced.
TEST(FaultTest, UnreadableConfigurationFailsTheRun) {
  struct Case {
    const char* argument;
    std::string row_11;
  } cases[] = {
      {"/proc/self/mem", failure_row("Error Reading /proc/self/mem file ...... Aborting!")},
      {"cfgdir", open_failure("cfgdir", "Input")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Board board;
    board.write();
    board.dir.make_directory("cfgdir");
    board.options.arguments = {c.argument};
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), c.row_11);
    board.expect_all_old();
  }
}

// A write that fails on any bulletin, first, middle or last, replaces none.
TEST(FaultTest, DeviceRefusingWritesFailsTheRunAndReplacesNothing) {
  struct Case {
    const char* what;
    std::string TestConfig::*path;
  };
  const Case cases[] = {
      {"ANSI", &TestConfig::ansi_path},
      {"ASCII", &TestConfig::ascii_path},
      {"RIP", &TestConfig::rip_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.write();
    board.config.*c.path = "/dev/full";
    board.write_inputs();
    std::vector<std::string> before = board.dir.entries();

    RunResult result = board.run();

    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), write_failure("/dev/full"));
    for (int i = 0; i < 3; i++) EXPECT_EQ(board.dir.read(BULLETINS[i]), OLD_BULLETINS[i]);
    EXPECT_EQ(board.dir.entries(), before);
  }
}

// -- Limits: file size, disk space, memory ---------------------------------

// A file-size limit at every byte offset from 0 up to the size of the
// largest bulletin: each run fails with the write-failure line naming the
// first bulletin, in the run's order, that did not fit; every old bulletin
// keeps its bytes and no temporary file is left. At the largest size every
// bulletin fits and the run succeeds, as it does far above it, also where a
// bulletin is new. The sizes come from the same run without a limit; the
// runs go in parallel.
TEST(FaultTest, FileSizeLimitAtEveryByteOffset) {
  std::string fresh[3];
  {
    Board reference;
    reference.write_inputs();
    RunResult result = reference.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    for (int i = 0; i < 3; i++) fresh[i] = reference.dir.read(BULLETINS[i]);
  }
  long long largest = 0;
  for (const std::string& bytes : fresh) {
    largest = std::max<long long>(largest, static_cast<long long>(bytes.size()));
  }
  ASSERT_GT(largest, 1000);

  std::atomic<long long> next_limit{0};
  std::atomic<int> failures{0};
  auto sweep = [&]() {
    for (long long limit = next_limit++; limit <= largest && failures < 5; limit = next_limit++) {
      Board board;
      board.write();
      board.options.file_size_limit = limit;
      std::vector<std::string> before = board.dir.entries();

      RunResult result = board.run();

      std::string first_cut;
      for (int i = 0; i < 3 && first_cut.empty(); i++) {
        if (static_cast<long long>(fresh[i].size()) > limit) first_cut = BULLETINS[i];
      }
      bool ok;
      if (first_cut.empty()) {
        ok = exited_with(result, 0) && result.row(11).empty() && board.dir.temporaries().empty();
        for (int i = 0; i < 3; i++) ok = ok && board.dir.read(BULLETINS[i]) == fresh[i];
      } else {
        ok = exited_with(result, 1) && result.row(11) == write_failure(first_cut) &&
             board.dir.entries() == before;
        for (int i = 0; i < 3; i++) ok = ok && board.is_old(i);
      }
      if (!ok) {
        failures++;
        ADD_FAILURE() << "limit " << limit << ": " << result.describe() << ", row 11 \""
                      << result.row(11) << "\"";
      }
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; i++) workers.emplace_back(sweep);
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures, 0);
  RecordProperty("limits_tried", std::to_string(largest + 1));

  // The RIP bulletin is new here: it is made under the limit too.
  for (long long limit : {largest, largest + 100000}) {
    SCOPED_TRACE("limit " + std::to_string(limit) + ", no old RIP bulletin");
    Board board;
    board.write();
    ASSERT_EQ(unlink(board.dir.at("DONORS.RIP").c_str()), 0);
    board.options.file_size_limit = limit;

    RunResult result = board.run();

    EXPECT_TRUE(exited_with(result, 0)) << result.describe();
    for (int i = 0; i < 3; i++) EXPECT_EQ(board.dir.read(BULLETINS[i]), fresh[i]) << BULLETINS[i];
    board.expect_no_temporaries();
  }
}

// A bulletin that cannot be written stops the run at once, even on a user
// file that never ends (a pipe fed without end); nothing is left to fill
// the disk.
TEST(FaultTest, FailedWriteStopsARunOnEndlessInput) {
  const std::string feed = "{ cat /dev/urandom > ENDLESS & } && exec \"$0\" \"$@\"";
  {
    SCOPED_TRACE("a file-size limit");
    Board board;
    board.config.user_file = "ENDLESS";
    board.write();
    ASSERT_EQ(mkfifo(board.dir.at("ENDLESS").c_str(), 0600), 0);
    board.options.file_size_limit = 1 << 20;
    board.options.timeout_ms = 30000;
    board.options.wrapper = {"sh", "-c", feed};
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11).find("Error Writing DONORS."), result.row(11).find_first_not_of(' '));
    board.expect_all_old();
    board.expect_no_temporaries();
  }
  if (can_unshare()) {
    SCOPED_TRACE("a full file system of 2 MiB");
    Board board;
    board.config.user_file = "ENDLESS";
    board.config.ascii_path = "small/DONORS.ASC";
    board.dir.make_directory("small");
    board.write();
    ASSERT_EQ(mkfifo(board.dir.at("ENDLESS").c_str(), 0600), 0);
    board.options.timeout_ms = 30000;
    board.options.wrapper = {"unshare", "-m", "sh", "-c",
                             "mount -t tmpfs -o size=2m tmpfs small && " + feed};
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), write_failure("small/DONORS.ASC"));
    EXPECT_TRUE(board.is_old(0));
    EXPECT_TRUE(board.is_old(2));
  }
}

// Running out of memory is a failure with its line, at whatever point it
// comes: every run under a tight address-space limit either ends whole or
// says so.
TEST(FaultTest, OutOfMemoryIsReported) {
  REQUIRE(!KELDARAN_ADDRESS_SANITIZED,
          "the address sanitizer needs more address space than any limit here");
  // The window between a limit too tight to load the program and one it
  // runs within is narrow: the limits go up in small steps.
  int told = 0;
  for (long long limit_kib = 2048; limit_kib <= 65536; limit_kib += 16) {
    Board board;
    board.write();
    board.options.address_space_limit = limit_kib * 1024;
    RunResult result = board.run();
    if (result.signalled || (result.exited && result.status > 1)) continue;  // did not start
    SCOPED_TRACE(std::to_string(limit_kib) + " KiB");
    if (exited_with(result, 0)) {
      board.expect_all_new();
      break;
    }
    ASSERT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), failure_row("Error: Out Of Memory ...... Aborting!"));
    board.expect_all_old();
    told++;
  }
  EXPECT_GT(told, 0) << "no limit let the run start and then run out";
}

// -- System calls that fail ----------------------------------------------

// Any replacement that fails after others succeeded undoes them: every old
// bulletin stands, and the failure line names the bulletin that failed.
// Each row fails the Nth rename of the run (1: ANSI, 2: ASCII, 3: RIP).
TEST(FaultTest, FailedReplacementUndoesTheOthers) {
  REQUIRE(can_strace(), "needs strace");
  for (int failing : {1, 2, 3}) {
    SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
    Board board;
    board.write();
    run_under_strace(&board.options, "renameat2:error=EIO:when=" + std::to_string(failing));
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), write_failure(BULLETINS[failing - 1]));
    board.expect_all_old();
    board.expect_no_temporaries();
  }
}

// A second fault while putting back: the third exchange fails, then so does
// the second one's undo. The line names the bulletin left new and where its
// old copy is kept, and the ones that are old; the next run puts the old
// one back first, then replaces the set.
TEST(FaultTest, FailedUndoSaysWhichBulletinsAreNew) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  RunOptions failing = board.options;
  run_under_strace(&failing, "renameat2:error=EIO:when=3..4");
  RunResult result = run_program(board.dir, failing);
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(11), write_failure("DONORS.RIP"));
  EXPECT_TRUE(board.is_old(0));
  EXPECT_TRUE(board.is_new(1));
  EXPECT_TRUE(board.is_old(2));
  std::vector<std::string> left = board.dir.temporaries();
  ASSERT_EQ(left.size(), 2u) << "the kept old bulletin and the commit record";
  ASSERT_EQ(left[0].rfind(".DONORS.ASC.keldaran-", 0), 0u) << left[0];
  EXPECT_EQ(board.dir.read(left[0]), OLD_BULLETINS[1]);
  std::vector<std::string> lines = result.error_lines();
  ASSERT_GE(lines.size(), 2u) << result.errors;
  EXPECT_EQ(lines[1],
            "keldaran: the old bulletins could not all be put back: new: \"DONORS.ASC\" "
            "(the old one is kept as \"" +
                board.dir.work() + "/" + left[0] +
                "\"); old: \"DONORS.ANS\", \"DONORS.RIP\"; the next run puts the old "
                "ones back first, from the record \".KELDARAN.CFG.keldaran-journal\"");

  result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  EXPECT_EQ(result.error_lines().at(0),
            "keldaran: \".KELDARAN.CFG.keldaran-journal\": a run was stopped while it put its "
            "bulletins in place; its old bulletins were put back first: \"DONORS.ASC\"");
  board.expect_all_new();
  board.expect_no_temporaries();
}

// Where the file system cannot swap two names, the old bulletin keeps a
// hidden second name until the set is in place; a failure then still puts
// every old bulletin back.
TEST(FaultTest, WithoutExchangeAFailureStillUndoesTheOthers) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  board.options.environment = plain_rename_environment();
  // Without the exchange each commit is a link and a rename; the third
  // rename (that of the RIP bulletin) fails.
  run_under_strace(&board.options, "renameat:error=EIO:when=3");
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(11), write_failure("DONORS.RIP"));
  board.expect_all_old();
  board.expect_no_temporaries();

  board.options.wrapper.clear();
  result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  board.expect_all_new();
  board.expect_no_temporaries();
}

// A failed directory sync fails the run and puts the old bulletins back; a
// file system that cannot sync a directory (EINVAL) has nothing to sync.
// The sixth sync is the bulletins' directory's: after the three bulletins'
// own and the commit record's and its directory's.
TEST(FaultTest, FailedDirectorySyncIsReported) {
  REQUIRE(can_strace(), "needs strace");
  {
    Board board;
    board.write();
    run_under_strace(&board.options, "fsync:error=EIO:when=6");
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), write_failure("DONORS.ANS"));
    board.expect_all_old();
    board.expect_no_temporaries();
  }
  {
    Board board;
    board.write();
    run_under_strace(&board.options, "fsync:error=EINVAL:when=5..6");
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 0)) << result.describe();
    board.expect_all_new();
    board.expect_no_temporaries();
  }
}

// A directory that this user may write and search but not read (0333)
// takes the new bulletin, or the commit record, but cannot be opened to
// sync its new name: the run says so, naming the directory, and goes
// through.
TEST(FaultTest, DirectoryThatCannotBeSyncedIsTold) {
  REQUIRE(can_run_unprivileged(), "needs setpriv when running as root");
  struct Row {
    const char* what;
    bool configuration_there;  // else the ASCII bulletin is there
    std::string told;          // after "cannot sync the directory DIR"
  } rows[] = {
      {"a bulletin's directory", false,
       " of the ASCII bulletin \"wo/DONORS.ASC\": Permission denied; its new name is in place, "
       "but a power cut soon after this run may lose it"},
      {"the commit record's directory", true,
       " of the commit record \"wo/.KELDARAN.CFG.keldaran-journal\": Permission denied; the "
       "bulletins are in place, but a power cut during the commit could have lost the record "
       "that puts a mixed set back"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Board board;
    if (!row.configuration_there) board.config.ascii_path = "wo/DONORS.ASC";
    board.dir.make_directory("wo");
    board.write();
    if (row.configuration_there) {
      board.dir.write("wo/KELDARAN.CFG", board.config.text());
      board.options.arguments = {"wo/KELDARAN.CFG"};
    }
    board.dir.hand_to_unprivileged_user();
    ASSERT_EQ(chmod(board.dir.at("wo").c_str(), 0333), 0);
    board.options.unprivileged = true;
    RunResult result = board.run();
    chmod(board.dir.at("wo").c_str(), 0755);
    ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    board.expect_all_new();
    board.expect_no_temporaries();
    std::vector<std::string> lines = result.error_lines();
    ASSERT_EQ(lines.size(), 2u) << result.errors;
    std::string location = row.configuration_there ? "" : "KELDARAN.CFG:6: ";
    EXPECT_EQ(lines[0], "keldaran: " + location + "cannot sync the directory " +
                            board.dir.at("wo") + row.told);
    EXPECT_EQ(lines[1].find("keldaran: 3 users read"), 0u) << lines[1];
  }
}

// The new bytes of a bulletin rewritten in place wait in TMPDIR; one that
// cannot take a file (missing, or not this user's to write) gives way to
// the bulletin's own directory, and the run goes through.
TEST(FaultTest, TmpdirThatTakesNoFileGivesWay) {
  struct Case {
    const char* what;
    const char* tmpdir;  // in the board's directory
    int mode;
  };
  const Case cases[] = {
      {"a TMPDIR that does not exist", "missing", 0},
      {"a TMPDIR this user may not write", "closed", 0555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mode != 0 && running_as_root() && !can_run_unprivileged()) continue;
    Board board;
    board.write();
    ASSERT_EQ(link(board.dir.at("DONORS.ASC").c_str(), board.dir.at("WEB.ASC").c_str()), 0);
    if (c.mode != 0) board.dir.make_directory(c.tmpdir, c.mode);
    board.dir.hand_to_unprivileged_user();
    board.options.unprivileged = true;
    board.options.environment = {"TMPDIR=" + board.dir.at(c.tmpdir)};
    RunResult result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    board.expect_all_new();
    EXPECT_EQ(board.dir.read("WEB.ASC"), board.dir.read("DONORS.ASC"));
    EXPECT_NE(result.errors.find("rewritten in place \"DONORS.ASC\""), std::string::npos)
        << result.errors;
  }
}

// -- A user file that changes under the run --------------------------------

// Another program replaces the user file's contents while the run reads
// it: it cuts the file to nothing and writes it out again, over and over.
// The run sees the file end wherever it happens to be, and ends normally
// with a count no larger than the board, or refuses the file it found
// empty.
TEST(FaultTest, UserFileTruncatedAndRewrittenDuringTheScan) {
  constexpr int DONATORS = 100000;
  Board board;
  const std::string users = many_donators(DONATORS);
  board.write_inputs(users);

  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  std::thread rewriter([&]() {
    const std::string path = board.dir.at("USERS.DAT");
    while (!stop) {
      int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) continue;
      size_t done = 0;
      // Written in pieces, so that a read may meet the file at any length.
      while (done < users.size()) {
        ssize_t written =
            write(fd, users.data() + done, std::min<size_t>(65536, users.size() - done));
        if (written <= 0) break;
        done += static_cast<size_t>(written);
      }
      close(fd);
      rewrites++;
    }
  });
  RunResult result = board.run();
  stop = true;
  rewriter.join();

  EXPECT_GT(rewrites, 0);
  board.expect_no_temporaries();
  // A run that meets the file just truncated, before any byte is back,
  // reads it as empty: that is refused, on row 11 too, and writes nothing.
  if (exited_with(result, 1)) {
    EXPECT_EQ(result.row(11), failure_row("Refusing USERS.DAT file ...... Aborting!"));
    EXPECT_NE(result.errors.find("\"USERS.DAT\" is empty, so the bulletins would list nobody; "
                                 "no bulletin was replaced"),
              std::string::npos)
        << result.errors;
    EXPECT_FALSE(board.dir.exists("DONORS.ASC"));
    return;
  }
  EXPECT_EQ(result.row(11), "");
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  EXPECT_EQ(result.row(11), "");
  long count = footer_count(board.dir.read("DONORS.ASC"));
  EXPECT_GE(count, 0);
  EXPECT_LE(count, DONATORS);
}

// The board's other programs go on using the user file while a run reads
// it: they append records and rewrite records in place, and they can take
// locks on it, so the run holds none. The run sees some of the new records
// and ends normally.
TEST(FaultTest, UserFileIsSharedWhileTheRunReadsIt) {
  constexpr int DONATORS = 200000;
  Board board;
  board.write_inputs(many_donators(DONATORS));
  const std::string path = board.dir.at("USERS.DAT");
  int writer = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  int rewriter = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(rewriter, 0);

  ProgramRun run(board.dir, board.options);
  const std::string proc_fd = "/proc/" + std::to_string(run.pid()) + "/fd";
  int appended = 0, rewritten = 0, locked = 0, refused_locks = 0, seen_open = 0;
  int next_name = DONATORS + 1;
  std::mt19937 random(7);
  std::uniform_int_distribution<long> record(0, DONATORS - 1);
  while (!run.finished()) {
    // Shown only while the run holds the user file open.
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(proc_fd, error)) {
      if (std::filesystem::read_symlink(fd.path(), error) == path) seen_open++;
    }
    if (appended < 20000) {
      std::string more = many_donators(10, next_name);
      if (write(writer, more.data(), more.size()) == static_cast<ssize_t>(more.size())) {
        appended += 10;
        next_name += 10;
      }
    }
    // A donator rewritten as another donator keeps the count.
    std::string replacement = user_record("REWRITTEN", 0, 2);
    if (pwrite(rewriter, replacement.data(), replacement.size(), record(random) * 315) == 315) {
      rewritten++;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(rewriter, F_SETLK, &whole) == 0 && flock(rewriter, LOCK_EX | LOCK_NB) == 0) {
      locked++;
      whole.l_type = F_UNLCK;
      fcntl(rewriter, F_SETLK, &whole);
      flock(rewriter, LOCK_UN);
    } else {
      refused_locks++;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  RunResult result = run.wait();
  close(writer);
  close(rewriter);

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_GT(seen_open, 0) << "the run ended before the other program could use the file";
  EXPECT_GT(rewritten, 0);
  EXPECT_GT(locked, 0);
  EXPECT_EQ(refused_locks, 0);
  long count = footer_count(board.dir.read("DONORS.ASC"));
  EXPECT_GE(count, DONATORS);
  EXPECT_LE(count, DONATORS + appended);
  board.expect_no_temporaries();
}

}  // namespace
}  // namespace run_harness
