// Whole-program tests of what a run does to the files on disk: the order in
// which it opens them, what each failure leaves behind, and the atomic
// replacement of the bulletins.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "run_harness.h"

namespace run_harness {
namespace {

const std::string OLD_ANSI = "old ANSI bulletin\r\n\x1B[0m\r\n";
const std::string OLD_ASCII = "old ASCII bulletin\r\n";
const std::string OLD_RIP = "!|*old RIP bulletin\r\n";
// What every new bulletin starts with: the configured header and its line
// end, stored as CR LF.
const std::string NEW_START = "Our thanks to:\r\n";

// The console row of a failure message: it starts at column 40 - L / 2,
// or column 1 when that falls below 1, where L is its visible length (its
// bells show nothing).
std::string failure_row(const std::string& visible_message) {
  int column = 40 - static_cast<int>(visible_message.size()) / 2;
  if (column < 1) column = 1;
  return std::string(column - 1, ' ') + visible_message;
}

std::string open_failure(const std::string& path, const std::string& kind) {
  return failure_row("Error Opening " + path + " file for " + kind + " ...... Aborting!");
}

std::string write_failure(const std::string& path) {
  return failure_row("Error Writing " + path + " file ...... Aborting!");
}

std::string three_users() {
  return user_record("ANN", 0, 5) + user_record("BOB", 1, 5) + user_record("CAROLINE", 0, 10);
}

// |count| donators, every one listed, named USER000001 and so on.
std::string many_donators(int count, int first = 1) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * 315);
  char name[32];
  for (int i = 0; i < count; i++) {
    snprintf(name, sizeof name, "USER%06d", first + i);
    bytes += user_record(name, 0, 1);
  }
  return bytes;
}

bool is_symlink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

int mode_of(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

class RunFilesTest : public ::testing::Test {
 protected:
  // The board: the user file and KELDARAN.CFG from config_.
  void write_board(const std::string& users = three_users()) {
    dir_.write("USERS.DAT", users);
    dir_.write("KELDARAN.CFG", config_.text());
  }

  void write_old_bulletins() {
    dir_.write("DONORS.ANS", OLD_ANSI);
    dir_.write("DONORS.ASC", OLD_ASCII);
    dir_.write("DONORS.RIP", OLD_RIP);
  }

  void expect_old_bulletins() {
    EXPECT_EQ(dir_.read("DONORS.ANS"), OLD_ANSI);
    EXPECT_EQ(dir_.read("DONORS.ASC"), OLD_ASCII);
    EXPECT_EQ(dir_.read("DONORS.RIP"), OLD_RIP);
  }

  void expect_no_temporaries() { EXPECT_EQ(dir_.temporaries(), std::vector<std::string>{}); }

  RunResult run(const std::vector<std::string>& arguments = {"KELDARAN.CFG"}) {
    RunOptions options;
    options.arguments = arguments;
    return run_program(dir_, options);
  }

  RunDirectory dir_;
  TestConfig config_;
};

// Each of the failing opens ends the run before any bulletin is replaced
// and before any new file appears: the directory holds exactly what it held.
TEST_F(RunFilesTest, FailedOpenLeavesEveryFileAsItWas) {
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
    dir.write("DONORS.ANS", OLD_ANSI);
    dir.write("DONORS.RIP", OLD_RIP);
    std::vector<std::string> before = dir.entries();

    RunOptions options;
    options.arguments = c.arguments;
    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), c.row_11);
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(dir.read("DONORS.ANS"), OLD_ANSI);
    EXPECT_EQ(dir.read("DONORS.RIP"), OLD_RIP);
    EXPECT_FALSE(dir.exists("DONORS.ASC"));
  }
}

TEST_F(RunFilesTest, NoBulletinWantedStillScansTheUserFile) {
  config_.ansi_path = config_.ascii_path = config_.rip_path = "NONE";
  write_board();
  std::vector<std::string> before = dir_.entries();

  RunResult result = run();

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(result.row(13), "    Checking User 3 to find the best type of users!!!!");
  EXPECT_EQ(dir_.entries(), before);
}

// Only NONE exactly, in upper case and alone, means "not wanted".
TEST_F(RunFilesTest, OtherSpellingsOfNoneAreFileNames) {
  config_.ansi_path = "none";
  config_.ascii_path = "None";
  config_.rip_path = "NONE ";
  write_board();

  RunResult result = run();

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  for (const char* name : {"none", "None", "NONE "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dir_.read(name).substr(0, NEW_START.size()), NEW_START);
  }
  EXPECT_EQ(footer_count(dir_.read("None"), config_.footer_label), 2);
  expect_no_temporaries();
}

TEST_F(RunFilesTest, FurtherArgumentsAreIgnored) {
  TestConfig first, second;
  first.ansi_path = "A.ANS";
  first.ascii_path = "A.ASC";
  first.rip_path = "A.RIP";
  second.ansi_path = "B.ANS";
  second.ascii_path = "B.ASC";
  second.rip_path = "B.RIP";
  dir_.write("USERS.DAT", three_users());
  dir_.write("A.CFG", first.text());
  dir_.write("B.CFG", second.text());

  RunResult result = run({"A.CFG", "B.CFG", "C.CFG"});

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(dir_.entries(),
            (std::vector<std::string>{"A.ANS", "A.ASC", "A.CFG", "A.RIP", "B.CFG", "USERS.DAT"}));
}

TEST_F(RunFilesTest, DefaultConfigurationIsFoundInAnyLetterCase) {
  dir_.write("USERS.DAT", three_users());
  dir_.write("keldaran.cfg", config_.text());

  RunResult result = run({});

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(footer_count(dir_.read("DONORS.ASC"), config_.footer_label), 2);
  expect_no_temporaries();
}

TEST_F(RunFilesTest, NoDefaultConfigurationShowsUsageAndTouchesNothing) {
  dir_.write("USERS.DAT", three_users());
  dir_.write("OTHER.CFG", config_.text());
  std::vector<std::string> before = dir_.entries();

  RunResult result = run({});

  EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
  EXPECT_EQ(result.row(11), "Cannot Open Config File Keldaran.cfg!");
  EXPECT_EQ(dir_.entries(), before);
}

// A write that fails on any bulletin, first, middle or last, replaces none.
TEST_F(RunFilesTest, DeviceRefusingWritesFailsTheRunAndReplacesNothing) {
  struct Case {
    const char* what;
    std::string TestConfig::*path;
    std::string kept_name;  // the bulletin file the device stands in for
  };
  const Case cases[] = {
      {"ANSI", &TestConfig::ansi_path, "DONORS.ANS"},
      {"ASCII", &TestConfig::ascii_path, "DONORS.ASC"},
      {"RIP", &TestConfig::rip_path, "DONORS.RIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    TestConfig config;
    config.*c.path = "/dev/full";
    dir.write("USERS.DAT", three_users());
    dir.write("KELDARAN.CFG", config.text());
    dir.write("DONORS.ANS", OLD_ANSI);
    dir.write("DONORS.ASC", OLD_ASCII);
    dir.write("DONORS.RIP", OLD_RIP);
    std::vector<std::string> before = dir.entries();

    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), write_failure("/dev/full"));
    EXPECT_EQ(dir.read("DONORS.ANS"), OLD_ANSI);
    EXPECT_EQ(dir.read("DONORS.ASC"), OLD_ASCII);
    EXPECT_EQ(dir.read("DONORS.RIP"), OLD_RIP);
    EXPECT_EQ(dir.entries(), before);
  }
}

// A pipe is written in place. One that nobody reads is an open failure at
// once, not a run that waits for a reader for ever.
TEST_F(RunFilesTest, PipeAsBulletinPath) {
  config_.ansi_path = "NONE";
  config_.rip_path = "NONE";
  config_.ascii_path = "DONORS.PIPE";
  write_board();
  ASSERT_EQ(mkfifo(dir_.at("DONORS.PIPE").c_str(), 0644), 0);

  RunResult unread = run();
  EXPECT_TRUE(unread.exited && unread.status == 1) << unread.describe();
  EXPECT_EQ(unread.row(11), open_failure("DONORS.PIPE", "Output"));

  int reader = open(dir_.at("DONORS.PIPE").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunResult read = run();
  EXPECT_TRUE(read.exited && read.status == 0) << read.describe();
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(reader, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  close(reader);
  EXPECT_EQ(footer_count(bytes, config_.footer_label), 2);
  EXPECT_EQ(dir_.temporaries(), std::vector<std::string>{});
}

// A file-size limit cuts a bulletin off at a given byte; whichever bulletin
// it hits, the run fails and every old bulletin stays whole. The sizes come
// from the same run without a limit.
TEST_F(RunFilesTest, FileSizeLimitAnywhereFailsTheRunAndReplacesNothing) {
  const std::string users = three_users() + many_donators(40);
  const char* names[3] = {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"};
  std::map<std::string, std::string> fresh;
  {
    RunDirectory reference;
    reference.write("USERS.DAT", users);
    reference.write("KELDARAN.CFG", config_.text());
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    RunResult result = run_program(reference, options);
    ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
    for (const char* name : names) fresh[name] = reference.read(name);
  }
  long long smallest = 1LL << 40, largest = 0;
  for (const auto& [name, bytes] : fresh) {
    smallest = std::min<long long>(smallest, static_cast<long long>(bytes.size()));
    largest = std::max<long long>(largest, static_cast<long long>(bytes.size()));
  }
  ASSERT_GT(smallest, 1);

  const long long failing[] = {0, 1, smallest - 1, smallest, largest / 2, largest - 1};
  for (long long limit : failing) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    RunDirectory dir;
    dir.write("USERS.DAT", users);
    dir.write("KELDARAN.CFG", config_.text());
    dir.write("DONORS.ANS", OLD_ANSI);
    dir.write("DONORS.ASC", OLD_ASCII);
    dir.write("DONORS.RIP", OLD_RIP);
    std::vector<std::string> before = dir.entries();
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    options.file_size_limit = limit;

    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    // The first bulletin, in the run's order, that did not fit is named.
    std::string first_cut;
    for (const char* name : names) {
      if (static_cast<long long>(fresh[name].size()) > limit) {
        first_cut = name;
        break;
      }
    }
    EXPECT_EQ(result.row(11), write_failure(first_cut));
    EXPECT_EQ(dir.read("DONORS.ANS"), OLD_ANSI);
    EXPECT_EQ(dir.read("DONORS.ASC"), OLD_ASCII);
    EXPECT_EQ(dir.read("DONORS.RIP"), OLD_RIP);
    EXPECT_EQ(dir.entries(), before);
  }

  for (long long limit : {largest, largest + 100000}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    RunDirectory dir;
    dir.write("USERS.DAT", users);
    dir.write("KELDARAN.CFG", config_.text());
    dir.write("DONORS.ANS", OLD_ANSI);
    dir.write("DONORS.ASC", OLD_ASCII);
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    options.file_size_limit = limit;

    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
    for (const char* name : names) EXPECT_EQ(dir.read(name), fresh[name]) << name;
    EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
  }
}

// Paths that cannot take a bulletin. Permission bits do not stop root, so
// when the tests run as root these runs drop to an unprivileged user.
TEST_F(RunFilesTest, UnwritableBulletinPathIsAnOpenFailure) {
  struct Case {
    const char* what;
    std::string ascii_path;
    std::function<void(RunDirectory*)> prepare;
    bool needs_permission_bits;
  };
  const Case cases[] = {
      {"a missing directory", "missing/DONORS.ASC", nullptr, false},
      {"a directory", "adir", [](RunDirectory* d) { d->make_directory("adir"); }, false},
      {"a read-only bulletin", "DONORS.ASC",
       [](RunDirectory* d) { d->write("DONORS.ASC", OLD_ASCII, 0444); }, true},
      {"a new file in a read-only directory", "ro/NEW.ASC",
       [](RunDirectory* d) { d->make_directory("ro", 0555); }, true},
  };
  if (!can_run_unprivileged()) {
    GTEST_SKIP() << "running as root without setpriv: permission bits cannot be tested";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    TestConfig config;
    config.ascii_path = c.ascii_path;
    dir.write("USERS.DAT", three_users());
    dir.write("KELDARAN.CFG", config.text());
    dir.write("DONORS.ANS", OLD_ANSI);
    dir.write("DONORS.RIP", OLD_RIP);
    if (c.prepare) c.prepare(&dir);
    std::map<std::string, std::string> old_bytes;
    std::vector<std::string> before = dir.entries();
    for (const std::string& entry : before) {
      if (!std::filesystem::is_directory(dir.at(entry))) old_bytes[entry] = dir.read(entry);
    }
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    options.unprivileged = c.needs_permission_bits;
    if (options.unprivileged) dir.hand_to_unprivileged_user();

    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), open_failure(c.ascii_path, "Output"));
    EXPECT_EQ(dir.entries(), before);
    for (const auto& [entry, bytes] : old_bytes) EXPECT_EQ(dir.read(entry), bytes) << entry;
  }
}

TEST_F(RunFilesTest, ReplacedBulletinKeepsItsPermissionBits) {
  write_board();
  dir_.write("DONORS.ANS", OLD_ANSI, 0640);
  dir_.write("DONORS.ASC", OLD_ASCII, 0604);

  RunOptions options;
  options.arguments = {"KELDARAN.CFG"};
  options.umask = 077;
  RunResult result = run_program(dir_, options);

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(mode_of(dir_.at("DONORS.ANS")), 0640);
  EXPECT_EQ(mode_of(dir_.at("DONORS.ASC")), 0604);
  EXPECT_EQ(dir_.read("DONORS.ANS").substr(0, NEW_START.size()), NEW_START);
  EXPECT_EQ(dir_.read("DONORS.ASC").substr(0, NEW_START.size()), NEW_START);
  // A new bulletin gets 0666 less the umask.
  EXPECT_EQ(mode_of(dir_.at("DONORS.RIP")), 0600);
  expect_no_temporaries();
}

TEST_F(RunFilesTest, NewBulletinGetsTheUmaskBits) {
  write_board();

  RunOptions options;
  options.arguments = {"KELDARAN.CFG"};
  options.umask = 022;
  RunResult result = run_program(dir_, options);

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  for (const char* name : {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"}) {
    EXPECT_EQ(mode_of(dir_.at(name)), 0644) << name;
  }
}

// A bulletin path that is a link stays a link; the file it names gets the
// new bulletin, whether it existed or not.
TEST_F(RunFilesTest, SymbolicLinkPathReplacesWhatItNames) {
  config_.ansi_path = "link.ans";
  config_.ascii_path = "dangling.asc";
  config_.rip_path = "chain.rip";
  write_board();
  dir_.make_directory("real");
  dir_.write("real/target.ans", OLD_ANSI, 0640);
  dir_.write("real/target.rip", OLD_RIP);
  ASSERT_EQ(symlink("real/target.ans", dir_.at("link.ans").c_str()), 0);
  ASSERT_EQ(symlink("real/fresh.asc", dir_.at("dangling.asc").c_str()), 0);
  // A link to a link in another directory, relative to where each stands.
  ASSERT_EQ(symlink("target.rip", dir_.at("real/inner.rip").c_str()), 0);
  ASSERT_EQ(symlink("real/inner.rip", dir_.at("chain.rip").c_str()), 0);

  RunResult result = run();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_TRUE(is_symlink(dir_.at("link.ans")));
  EXPECT_TRUE(is_symlink(dir_.at("dangling.asc")));
  EXPECT_TRUE(is_symlink(dir_.at("chain.rip")));
  EXPECT_TRUE(is_symlink(dir_.at("real/inner.rip")));
  EXPECT_EQ(std::filesystem::read_symlink(dir_.at("link.ans")), "real/target.ans");
  EXPECT_EQ(std::filesystem::read_symlink(dir_.at("dangling.asc")), "real/fresh.asc");
  EXPECT_EQ(dir_.read("real/target.ans").substr(0, NEW_START.size()), NEW_START);
  EXPECT_EQ(mode_of(dir_.at("real/target.ans")), 0640);
  EXPECT_EQ(footer_count(dir_.read("real/fresh.asc"), config_.footer_label), 2);
  EXPECT_EQ(dir_.read("real/target.rip").substr(0, NEW_START.size()), NEW_START);
  expect_no_temporaries();
}

// A slip in the configuration that points a bulletin at the user file or
// the configuration itself is refused before anything is written.
TEST_F(RunFilesTest, BulletinNamingAnInputIsRefused) {
  struct Case {
    const char* what;
    std::string TestConfig::*path;
    std::string value;
    std::vector<std::string> arguments;
    const char* config_name;
  };
  const Case cases[] = {
      {"the user file by another spelling",
       &TestConfig::ansi_path,
       "./USERS.DAT",
       {"KELDARAN.CFG"},
       "KELDARAN.CFG"},
      {"the user file through a symbolic link",
       &TestConfig::ascii_path,
       "users.lnk",
       {"KELDARAN.CFG"},
       "KELDARAN.CFG"},
      {"the user file through a hard link",
       &TestConfig::rip_path,
       "users.hard",
       {"KELDARAN.CFG"},
       "KELDARAN.CFG"},
      {"the named configuration file",
       &TestConfig::rip_path,
       "./BOARD.CFG",
       {"BOARD.CFG"},
       "BOARD.CFG"},
      {"the default configuration found in lower case",
       &TestConfig::ascii_path,
       "sub/../keldaran.cfg",
       {},
       "keldaran.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    TestConfig config;
    config.*c.path = c.value;
    const std::string users = three_users();
    dir.write("USERS.DAT", users);
    dir.write(c.config_name, config.text());
    dir.make_directory("sub");
    ASSERT_EQ(symlink("USERS.DAT", dir.at("users.lnk").c_str()), 0);
    ASSERT_EQ(link(dir.at("USERS.DAT").c_str(), dir.at("users.hard").c_str()), 0);
    dir.write("DONORS.ANS", OLD_ANSI);
    dir.write("DONORS.ASC", OLD_ASCII);
    dir.write("DONORS.RIP", OLD_RIP);
    std::vector<std::string> before = dir.entries();
    RunOptions options;
    options.arguments = c.arguments;

    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), open_failure(c.value, "Output"));
    EXPECT_EQ(dir.read("USERS.DAT"), users);
    EXPECT_EQ(dir.read(c.config_name), config.text());
    EXPECT_EQ(dir.read("DONORS.ANS"), OLD_ANSI);
    EXPECT_EQ(dir.read("DONORS.ASC"), OLD_ASCII);
    EXPECT_EQ(dir.read("DONORS.RIP"), OLD_RIP);
    EXPECT_EQ(dir.entries(), before);
  }
}

// Two bulletins may share a file: the later one in the run's order is what
// stays there.
TEST_F(RunFilesTest, TwoBulletinsOnOneFileLeaveTheLater) {
  config_.ansi_path = "SAME.TXT";
  config_.ascii_path = "./SAME.TXT";
  config_.rip_path = "NONE";
  write_board();
  dir_.write("SAME.TXT", "old\r\n");

  RunResult result = run();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  std::string bytes = dir_.read("SAME.TXT");
  // The ASCII form: the header, then row 1 of its frame, and no escape.
  EXPECT_EQ(bytes.substr(0, NEW_START.size() + 5), NEW_START + "   \xDA\xC4");
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos);
  EXPECT_EQ(footer_count(bytes, config_.footer_label), 2);
  expect_no_temporaries();
}

// A user file that opens but cannot be read (the first read of a process's
// own memory fails with EIO) fails the run; a directory is not opened at all.
TEST_F(RunFilesTest, UnreadableUserFileFailsTheRunAndReplacesNothing) {
  struct Case {
    const char* user_file;
    std::string row_11;
  } cases[] = {
      {"/proc/self/mem", failure_row("Error Reading /proc/self/mem file ...... Aborting!")},
      {"adir", open_failure("adir", "Input")},
  };
  dir_.make_directory("adir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_file);
    config_.user_file = c.user_file;
    write_board();
    write_old_bulletins();
    std::vector<std::string> before = dir_.entries();

    RunResult result = run();

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), c.row_11);
    expect_old_bulletins();
    EXPECT_EQ(dir_.entries(), before);
  }
}

// A large board, for the runs that are cut short or share the user file.
constexpr int LARGE_BOARD = 200000;

class LargeRunTest : public RunFilesTest {
 protected:
  void SetUp() override {
    users_ = many_donators(LARGE_BOARD);
    write_board(users_);
  }

  // The bulletins of the same run left to finish, and how long it took.
  void run_to_the_end() {
    RunDirectory reference;
    reference.write("USERS.DAT", users_);
    reference.write("KELDARAN.CFG", config_.text());
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    auto start = std::chrono::steady_clock::now();
    RunResult result = run_program(reference, options);
    run_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
    for (const char* name : {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"}) {
      complete_[name] = reference.read(name);
    }
    ASSERT_EQ(footer_count(complete_["DONORS.ASC"], config_.footer_label), LARGE_BOARD);
  }

  std::string users_;
  std::map<std::string, std::string> complete_;
  long run_ms_ = 0;
};

// However a run is killed, each bulletin holds either its old bytes or the
// whole new bulletin, never a part of one.
TEST_F(LargeRunTest, KilledRunLeavesOldOrCompleteBulletins) {
  ASSERT_NO_FATAL_FAILURE(run_to_the_end());
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_ms(0, std::max(1L, run_ms_));
  const std::map<std::string, std::string> old_bytes = {
      {"DONORS.ANS", OLD_ANSI}, {"DONORS.ASC", OLD_ASCII}, {"DONORS.RIP", OLD_RIP}};
  for (int attempt = 0; attempt < 6; attempt++) {
    long delay = delay_ms(random);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms of a " + std::to_string(run_ms_) +
                 " ms run");
    for (const std::string& left : dir_.temporaries()) unlink(dir_.at(left).c_str());
    write_old_bulletins();
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    ProgramRun run(dir_, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    run.send_signal(SIGKILL);
    RunResult result = run.wait();
    ASSERT_FALSE(result.timed_out);

    for (const auto& [name, old] : old_bytes) {
      std::string now = dir_.read(name);
      EXPECT_TRUE(now == old || now == complete_[name])
          << name << " holds " << now.size() << " bytes: neither the old " << old.size()
          << " nor the complete " << complete_[name].size();
    }
  }
}

// A run stopped by SIGTERM while it scans removes its temporary files and
// leaves the old bulletins.
TEST_F(LargeRunTest, TerminatedRunLeavesOldBulletinsAndNoTemporaries) {
  ASSERT_NO_FATAL_FAILURE(run_to_the_end());
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_ms(0, std::max(1L, run_ms_ / 10));
  for (int attempt = 0; attempt < 4; attempt++) {
    long delay = delay_ms(random);
    SCOPED_TRACE("terminated " + std::to_string(delay) + " ms into the scan");
    write_old_bulletins();
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    ProgramRun run(dir_, options);
    // The scan has begun once all three temporary bulletins exist.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.open_temporaries(dir_) < 3 && !run.finished() &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    run.send_signal(SIGTERM);
    RunResult result = run.wait();

    EXPECT_TRUE(result.signalled && result.signal_number == SIGTERM) << result.describe();
    expect_old_bulletins();
    expect_no_temporaries();
  }
}

// The board's other programs go on using the user file while a run reads
// it: they append records and rewrite records in place, and they can take
// locks on it, so the run holds none. The run sees some of the new records
// and ends normally.
TEST_F(LargeRunTest, UserFileIsSharedWhileTheRunReadsIt) {
  const std::string path = dir_.at("USERS.DAT");
  int writer = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  int rewriter = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(rewriter, 0);

  RunOptions options;
  options.arguments = {"KELDARAN.CFG"};
  ProgramRun run(dir_, options);
  const std::string proc_fd = "/proc/" + std::to_string(run.pid()) + "/fd";
  int appended = 0, rewritten = 0, locked = 0, refused_locks = 0, seen_open = 0;
  int next_name = LARGE_BOARD + 1;
  std::mt19937 random(7);
  std::uniform_int_distribution<long> record(0, LARGE_BOARD - 1);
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
  long count = footer_count(dir_.read("DONORS.ASC"), config_.footer_label);
  EXPECT_GE(count, LARGE_BOARD);
  EXPECT_LE(count, LARGE_BOARD + appended);
  expect_no_temporaries();
}

}  // namespace
}  // namespace run_harness
