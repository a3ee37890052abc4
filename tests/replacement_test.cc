// Whole-program tests of how a run replaces its bulletins in the setups of
// real boards: mounts, shared and sticky directories, other users, links
// set by an attacker, access control lists, hard links, signals, two runs at
// once and failing system calls. Each case is one row: the setup, the run,
// and what is on disk after.
//
// Root is needed for most rows (other users through setpriv, mounts through
// unshare); strace injects faults at one exact call. A row that this machine
// cannot set up is skipped with its reason.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "run_harness.h"

namespace run_harness {
namespace {

const std::string OLD_BULLETIN[3] = {"old ANSI bulletin\r\n\x1B[0m\r\n", "old ASCII bulletin\r\n",
                                     "!|*old RIP bulletin\r\n"};
const char* const NAMES[3] = {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"};
const std::string NEW_START = "Our thanks to:\r\n";
const std::string FOOTER = "Callers Have Donated";

// Users that stand for the board's other accounts: the runner of the
// unprivileged rows, and another owner.
constexpr uid_t RUNNER = 65534;
constexpr uid_t OTHER = 65533;

std::string failure_row(const std::string& visible_message) {
  int column = 40 - static_cast<int>(visible_message.size()) / 2;
  if (column < 1) column = 1;
  return std::string(column - 1, ' ') + visible_message;
}

std::string write_failure(const std::string& path) {
  return failure_row("Error Writing " + path + " file ...... Aborting!");
}

std::string open_failure(const std::string& path, const std::string& kind) {
  return failure_row("Error Opening " + path + " file for " + kind + " ...... Aborting!");
}

std::string three_users() {
  return user_record("ANN", 0, 5) + user_record("BOB", 1, 5) + user_record("CAROLINE", 0, 10);
}

std::string many_donators(int count) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * 315);
  char name[32];
  for (int i = 0; i < count; i++) {
    snprintf(name, sizeof name, "USER%06d", i + 1);
    bytes += user_record(name, 0, 1);
  }
  return bytes;
}

bool command_works(const std::string& command) {
  return system((command + " > /dev/null 2>&1").c_str()) == 0;
}

struct stat stat_of(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info;
}

std::string attribute(const std::string& path, const char* name) {
  char value[4096];
  ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(size));
}

// One board in a fresh directory: the user file, the configuration and the
// three old bulletins, in the places |config| names.
struct Board {
  RunDirectory dir;
  TestConfig config;
  RunOptions options;

  Board() { options.arguments = {"KELDARAN.CFG"}; }

  // Bulletin |i| as the configuration names it, relative to work().
  std::string bulletin(int i) const {
    return i == 0 ? config.ansi_path : i == 1 ? config.ascii_path : config.rip_path;
  }
  void write(const std::string& users = three_users()) {
    dir.write("USERS.DAT", users);
    dir.write("KELDARAN.CFG", config.text());
    for (int i = 0; i < 3; i++) {
      if (bulletin(i).find('/') == std::string::npos || dir.exists(parent(bulletin(i)))) {
        dir.write(bulletin(i), OLD_BULLETIN[i]);
      }
    }
  }
  static std::string parent(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
  }
  bool is_old(int i) const { return dir.read(bulletin(i)) == OLD_BULLETIN[i]; }
  bool is_new(int i, long count = 2) const {
    std::string bytes = dir.read(bulletin(i));
    if (bytes.rfind(NEW_START, 0) != 0) return false;
    return i != 1 || footer_count(bytes, FOOTER) == count;
  }
  void expect_all_old() const {
    for (int i = 0; i < 3; i++) EXPECT_TRUE(is_old(i)) << bulletin(i);
  }
  void expect_all_new(long count = 2) const {
    for (int i = 0; i < 3; i++) EXPECT_TRUE(is_new(i, count)) << bulletin(i);
  }
  void expect_no_temporaries() const { EXPECT_EQ(dir.temporaries(), std::vector<std::string>{}); }
  RunResult run() const { return run_program(dir, options); }
};

bool exited_with(const RunResult& result, int status) {
  return result.exited && result.status == status;
}

// Runs the program under strace, injecting |what| (strace's -e inject=). A
// sanitizer build's leak check cannot work under a tracer: it is left out.
void trace(RunOptions* options, const std::string& what) {
  options->wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + what};
  const char* asan = getenv("ASAN_OPTIONS");
  std::string setting = std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "");
  for (std::string& added : options->environment) {
    if (added.rfind("ASAN_OPTIONS=", 0) == 0) setting = added + ":";
  }
  std::vector<std::string> kept;
  for (const std::string& added : options->environment) {
    if (added.rfind("ASAN_OPTIONS=", 0) != 0) kept.push_back(added);
  }
  kept.push_back(setting + "detect_leaks=0");
  options->environment = kept;
}

// The environment of a run on a file system without unnamed temporaries or
// atomic exchange. A sanitizer build must be told that the shim comes first.
std::vector<std::string> plain_rename_environment() {
  const char* asan = getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + PLAIN_RENAME_SHIM,
          std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
              "verify_asan_link_order=0"};
}

bool can_strace() { return command_works("strace -qq -o /dev/null true"); }
bool can_unshare() { return running_as_root() && command_works("unshare -m true"); }

// The rows that need a thing this machine may lack say so here.
#define REQUIRE(condition, why) \
  if (!(condition)) GTEST_SKIP() << why

// -- Replacements that cannot happen atomically --------------------------

// A bind-mounted bulletin cannot be renamed over: it is rewritten in place,
// so its new bytes land in the mounted file, and the others are replaced.
TEST(ReplacementTest, BindMountedBulletinIsRewrittenInPlace) {
  REQUIRE(can_unshare(), "needs root and unshare -m");
  Board board;
  board.write();
  board.dir.write("elsewhere.asc", "mounted bulletin\r\n");
  board.options.wrapper = {"unshare", "-m", "sh", "-c",
                           "mount --bind elsewhere.asc DONORS.ASC && exec \"$0\" \"$@\""};
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  EXPECT_TRUE(board.is_new(0));
  EXPECT_TRUE(board.is_new(2));
  std::string mounted = board.dir.read("elsewhere.asc");
  EXPECT_EQ(footer_count(mounted, FOOTER), 2);
  EXPECT_TRUE(board.is_old(1)) << "the file under the mount is not what callers see";
  board.expect_no_temporaries();
}

// In a sticky directory only the owner of a file (or of the directory) may
// rename it away; another user's bulletin that the run may write is
// rewritten in place, keeping its owner.
TEST(ReplacementTest, OtherUsersBulletinInStickyDirectoryIsRewrittenInPlace) {
  REQUIRE(running_as_root(), "needs root to set owners and run as another user");
  Board board;
  board.write();
  board.dir.hand_to_unprivileged_user();
  ASSERT_EQ(chmod(board.dir.work().c_str(), 01777), 0);
  ASSERT_EQ(chown(board.dir.work().c_str(), 0, 0), 0);
  ASSERT_EQ(chown(board.dir.at("DONORS.ASC").c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(chmod(board.dir.at("DONORS.ASC").c_str(), 0666), 0);
  board.options.user = RUNNER;
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  board.expect_all_new();
  struct stat info = stat_of(board.dir.at("DONORS.ASC"));
  EXPECT_EQ(info.st_uid, OTHER);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  board.expect_no_temporaries();
}

// Any replacement that fails after others succeeded undoes them: every old
// bulletin stands, and the failure line names the bulletin that failed.
// Each row fails the Nth rename of the run (1: ANSI, 2: ASCII, 3: RIP).
TEST(ReplacementTest, FailedReplacementUndoesTheOthers) {
  REQUIRE(can_strace(), "needs strace");
  for (int failing : {1, 2, 3}) {
    SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
    Board board;
    board.write();
    trace(&board.options, "renameat2:error=EIO:when=" + std::to_string(failing));
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), write_failure(NAMES[failing - 1]));
    board.expect_all_old();
    board.expect_no_temporaries();
  }
}

// Where the file system cannot swap two names, the old bulletin keeps a
// hidden second name until the set is in place; a failure then still puts
// every old bulletin back.
TEST(ReplacementTest, WithoutExchangeAFailureStillUndoesTheOthers) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  board.options.environment = plain_rename_environment();
  // Without the exchange each commit is a link and a rename; the third
  // rename (that of the RIP bulletin) fails.
  trace(&board.options, "renameat:error=EIO:when=3");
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

// -- What the old file is, kept -----------------------------------------

// A member of the bulletin's group, not its owner, keeps both owner and
// group: the bulletin is rewritten in place.
TEST(ReplacementTest, GroupMemberKeepsOwnerAndGroup) {
  REQUIRE(running_as_root(), "needs root to set owners and run as another user");
  Board board;
  board.write();
  board.dir.hand_to_unprivileged_user();
  ASSERT_EQ(chown(board.dir.at("DONORS.ASC").c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(chmod(board.dir.at("DONORS.ASC").c_str(), 0660), 0);
  board.options.user = RUNNER;
  board.options.groups = {OTHER};
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  board.expect_all_new();
  struct stat info = stat_of(board.dir.at("DONORS.ASC"));
  EXPECT_EQ(info.st_uid, OTHER);
  EXPECT_EQ(info.st_gid, OTHER);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
}

// An access control list and a user attribute go with the bulletin, and the
// permission bits stay as they were.
TEST(ReplacementTest, AclAndAttributesAreKept) {
  REQUIRE(command_works("command -v setfacl"), "needs setfacl (Debian's acl)");
  Board board;
  board.write();
  std::string asc = board.dir.at("DONORS.ASC");
  ASSERT_EQ(chmod(asc.c_str(), 0640), 0);
  if (!command_works("setfacl -m u:" + std::to_string(OTHER) + ":rw " + asc) ||
      setxattr(asc.c_str(), "user.board", "night", 5, 0) != 0) {
    GTEST_SKIP() << "this file system takes no ACLs or user attributes";
  }
  std::string acl = attribute(asc, "system.posix_acl_access");
  mode_t mode = stat_of(asc).st_mode & 07777;
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  board.expect_all_new();
  EXPECT_EQ(attribute(asc, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(asc, "user.board"), "night");
  EXPECT_EQ(stat_of(asc).st_mode & 07777, mode);
}

// A bulletin with a second name (the board's web export, say) shows the new
// bulletin under both.
TEST(ReplacementTest, HardLinkedBulletinIsNewUnderBothNames) {
  Board board;
  board.write();
  ASSERT_EQ(link(board.dir.at("DONORS.ASC").c_str(), board.dir.at("WEB.ASC").c_str()), 0);
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  board.expect_all_new();
  EXPECT_EQ(board.dir.read("WEB.ASC"), board.dir.read("DONORS.ASC"));
  EXPECT_EQ(stat_of(board.dir.at("WEB.ASC")).st_ino, stat_of(board.dir.at("DONORS.ASC")).st_ino);
}

// A directory that takes no new files does not stop a bulletin the run may
// write: it is rewritten in place.
TEST(ReplacementTest, WritableBulletinInReadOnlyDirectoryIsUpdated) {
  REQUIRE(can_run_unprivileged(), "needs setpriv when running as root");
  Board board;
  board.config.ascii_path = "ro/DONORS.ASC";
  board.dir.make_directory("ro");
  board.write();
  board.dir.hand_to_unprivileged_user();
  ASSERT_EQ(chmod(board.dir.at("ro").c_str(), 0555), 0);
  board.options.unprivileged = true;
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  board.expect_all_new();
}

// -- Links, inputs and other users ----------------------------------------

// In a sticky directory open to all, another user keeps swapping a link at
// the bulletin's path between a harmless file and the board's user file,
// while root runs again and again: the user file and the configuration are
// never touched.
TEST(ReplacementTest, SwappedLinkNeverReplacesAnInput) {
  REQUIRE(running_as_root(), "needs root to act as another user");
  Board board;
  board.config.user_file = board.dir.at("USERS.DAT");
  board.config.ascii_path = "pub/DONORS.ASC";
  board.dir.make_directory("pub");
  ASSERT_EQ(chmod(board.dir.at("pub").c_str(), 01777), 0);
  board.write();
  board.dir.write("harmless", "harmless\r\n", 0666);
  const std::string users = board.dir.read("USERS.DAT");
  const std::string config = board.dir.read("KELDARAN.CFG");

  pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (setgid(RUNNER) != 0 || setuid(RUNNER) != 0) _exit(1);
    std::string staged = board.dir.at("pub/.staged");
    std::string target = board.dir.at("pub/DONORS.ASC");
    const std::string choices[2] = {board.dir.at("harmless"), board.dir.at("USERS.DAT")};
    for (unsigned n = 0;; n++) {
      unlink(staged.c_str());
      if (symlink(choices[n % 2].c_str(), staged.c_str()) == 0)
        rename(staged.c_str(), target.c_str());
    }
  }
  int replaced = 0;
  for (int attempt = 0; attempt < 30; attempt++) {
    RunResult result = board.run();
    if (exited_with(result, 0)) replaced++;
    ASSERT_EQ(board.dir.read("USERS.DAT"), users) << "run " << attempt;
    ASSERT_EQ(board.dir.read("KELDARAN.CFG"), config) << "run " << attempt;
  }
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_EQ(board.dir.read("USERS.DAT"), users);
  RecordProperty("runs_that_replaced", replaced);
}

// A link set by another user in a sticky directory open to all is not
// followed, whatever the kernel's own rule for such links is set to: not to
// a root-only file, not into a root-only directory.
TEST(ReplacementTest, OtherUsersLinkInSharedDirectoryIsNotFollowed) {
  REQUIRE(running_as_root(), "needs root to act as another user");
  struct Case {
    const char* what;
    const char* link_target;
  } cases[] = {
      {"to a root-only file", "../secret/KEY"},
      {"into a root-only directory", "../secret/NEW.ASC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.config.ascii_path = "pub/DONORS.ASC";
    board.dir.make_directory("pub");
    board.dir.make_directory("secret", 0700);
    board.dir.write("secret/KEY", "root's own\n", 0600);
    ASSERT_EQ(chmod(board.dir.at("pub").c_str(), 01777), 0);
    board.write();
    unlink(board.dir.at("pub/DONORS.ASC").c_str());
    ASSERT_EQ(symlink(c.link_target, board.dir.at("pub/DONORS.ASC").c_str()), 0);
    ASSERT_EQ(lchown(board.dir.at("pub/DONORS.ASC").c_str(), RUNNER, RUNNER), 0);
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), open_failure("pub/DONORS.ASC", "Output"));
    EXPECT_EQ(board.dir.read("secret/KEY"), "root's own\n");
    EXPECT_FALSE(board.dir.exists("secret/NEW.ASC"));
    EXPECT_TRUE(board.is_old(0));
  }
}

// /dev/stdout and /dev/fd/1 are the run's own output: with that appended to
// a log, the bulletin is written into the log like a device, and the log's
// earlier lines stay.
TEST(ReplacementTest, StandardOutputAsBulletinIsWrittenIntoTheLog) {
  for (const char* path : {"/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(path);
    Board board;
    board.config.ascii_path = path;
    board.write();
    board.dir.write("run.log", "an earlier night's line\n");
    ino_t inode = stat_of(board.dir.at("run.log")).st_ino;
    board.options.output_file = board.dir.at("run.log");
    RunResult result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    std::string log = board.dir.read("run.log");
    EXPECT_EQ(log.rfind("an earlier night's line\n", 0), 0u);
    EXPECT_EQ(footer_count(log, FOOTER), 2);
    EXPECT_NE(log.find("Checking User 3"), std::string::npos);
    EXPECT_EQ(stat_of(board.dir.at("run.log")).st_ino, inode);
  }
}

// -- Inputs that fail --------------------------------------------------

// A configuration that cannot be read to its end, or is a directory, fails
// the run; nothing is replaced.
TEST(ReplacementTest, UnreadableConfigurationFailsTheRun) {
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

// A bulletin that cannot be written stops the run at once, even on a user
// file that never ends; nothing is left to fill the disk.
TEST(ReplacementTest, FailedWriteStopsARunOnEndlessInput) {
  {
    SCOPED_TRACE("a file-size limit");
    Board board;
    board.config.user_file = "/dev/urandom";
    board.write();
    board.options.file_size_limit = 1 << 20;
    board.options.timeout_ms = 30000;
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11).find("Error Writing DONORS."), result.row(11).find_first_not_of(' '));
    board.expect_all_old();
    board.expect_no_temporaries();
  }
  if (can_unshare()) {
    SCOPED_TRACE("a full file system of 2 MiB");
    Board board;
    board.config.user_file = "/dev/urandom";
    board.config.ascii_path = "small/DONORS.ASC";
    board.dir.make_directory("small");
    board.write();
    board.options.timeout_ms = 30000;
    board.options.wrapper = {"unshare", "-m", "sh", "-c",
                             "mount -t tmpfs -o size=2m tmpfs small && exec \"$0\" \"$@\""};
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
TEST(ReplacementTest, OutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs more address space than any limit here";
#endif
#endif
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

// A missing configuration with a long name is reported to the end of the
// message.
TEST(ReplacementTest, LongMissingConfigurationNameIsReportedWhole) {
  Board board;
  board.write();
  std::string name = std::string(2100, 'x') + "END";
  board.options.arguments = {name};
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_NE(result.output.find("xxxEND file for Input ...... Aborting!"), std::string::npos);
}

// -- Signals ---------------------------------------------------------------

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

// A signal that was ignored when the run started (nohup, a script's
// background job) stays ignored: the run finishes.
TEST(ReplacementTest, IgnoredSignalsStayIgnored) {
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

// Every signal whose default ends the process cleans up as it comes during
// the scan: the old bulletins stand and no temporary is left, on file
// systems with unnamed temporaries and on those without.
TEST(ReplacementTest, FatalSignalsDuringTheScanLeaveNothing) {
  for (bool named : {false, true}) {
    for (int signal_number : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + (named ? ", named temporaries" : ""));
      Board board;
      board.write(many_donators(LARGE_BOARD));
      if (named) {
        board.options.environment = plain_rename_environment();
      }
      ProgramRun run(board.dir, board.options);
      wait_for_scan(&run, board.dir);
      run.send_signal(signal_number);
      RunResult result = run.wait();
      EXPECT_TRUE(result.signalled && result.signal_number == signal_number) << result.describe();
      board.expect_all_old();
      board.expect_no_temporaries();
    }
  }
}

// Runs killed outright leave named temporaries behind where there are no
// unnamed ones; the next run of the board removes them (and only them).
TEST(ReplacementTest, NextRunRemovesTemporariesOfKilledRuns) {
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

// INT, TERM, HUP or QUIT during the commit waits for it: the set is all old
// or all new, never split. Each rename is slowed so that the signal comes
// between two of them.
TEST(ReplacementTest, SignalDuringTheCommitNeverSplitsTheSet) {
  REQUIRE(can_strace(), "needs strace");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    Board board;
    board.write();
    trace(&board.options, "renameat2:delay_enter=300000");
    ProgramRun run(board.dir, board.options);
    // The first bulletin is in place: the commit is under way.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!board.is_new(0) && !run.finished() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(board.is_new(1)) << "the signal must come before the second rename";
    // strace passes the signal on to the program it runs.
    pid_t program = run.program_pid();
    ASSERT_GT(program, 0);
    kill(program, signal_number);
    RunResult result = run.wait();
    // The signal waited for the commit to end, then ended the run.
    EXPECT_TRUE(result.signalled && result.signal_number == signal_number) << result.describe();
    board.expect_all_new();
    board.expect_no_temporaries();
  }
}

// -- Two runs, and syncs ----------------------------------------------------

// A second run of one configuration waits for the first to end, so that each
// set of bulletins comes whole from one run. The first run's syncs are
// slowed to hold it in its commit.
TEST(ReplacementTest, OverlappingRunsEachLeaveAWholeSet) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  RunOptions slow = board.options;
  trace(&slow, "fsync:delay_enter=400000");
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

// A second run gives up after KELDARAN_LOCK_WAIT seconds with a line of its
// own, status 1 and nothing replaced.
TEST(ReplacementTest, SecondRunGivesUpOnAWedgedFirst) {
  Board board;
  board.write();
  int held = open(board.dir.at("KELDARAN.CFG").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  board.options.environment = {"KELDARAN_LOCK_WAIT=1"};
  RunResult result = board.run();
  close(held);
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(11), failure_row("Error Locking KELDARAN.CFG file ...... Aborting!"));
  board.expect_all_old();
}

// A failed directory sync fails the run and puts the old bulletins back:
// the fourth sync is the directory's, after the three bulletins' own.
TEST(ReplacementTest, FailedDirectorySyncIsReported) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  trace(&board.options, "fsync:error=EIO:when=4");
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(11), write_failure("DONORS.ANS"));
  board.expect_all_old();
  board.expect_no_temporaries();
}

}  // namespace
}  // namespace run_harness
