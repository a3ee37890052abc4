// Whole-program tests of hostile input and of faults: configurations and
// user files that are wrong in every way a board can get them wrong, a write
// limit at every byte of the bulletins, runs killed at random moments, a
// user file past 4 GiB and one rewritten while it is read.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

const char* const BULLETINS[3] = {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"};
const std::string OLD_BULLETIN[3] = {"old ANSI bulletin\r\n", "old ASCII bulletin\r\n",
                                     "!|*old RIP bulletin\r\n"};
const std::string PROGRESS_END = " to find the best type of users!!!!";

// The console row of a failure message, centred on 80 columns.
std::string failure_row(const std::string& message) {
  int column = std::max(1, 40 - static_cast<int>(message.size()) / 2);
  return std::string(column - 1, ' ') + message;
}

std::string progress_row(long records) {
  if (records == 0) return "    Checking User";
  return "    Checking User " + std::to_string(records) + PROGRESS_END;
}

// |count| donators named USER000001 and so on.
std::string many_donators(int count) {
  std::string bytes;
  char name[32];
  for (int i = 1; i <= count; i++) {
    snprintf(name, sizeof name, "USER%06d", i);
    bytes += user_record(name, 0, 1);
  }
  return bytes;
}

void write_old_bulletins(const RunDirectory& dir) {
  for (int i = 0; i < 3; i++) dir.write(BULLETINS[i], OLD_BULLETIN[i]);
}

RunResult run_in(const RunDirectory& dir, const std::vector<std::string>& arguments,
                 long long file_size_limit = -1) {
  RunOptions options;
  options.arguments = arguments;
  options.file_size_limit = file_size_limit;
  return run_program(dir, options);
}

// A hostile configuration file or set of paths, and what the run must do
// with it.
struct HostileCase {
  const char* what;
  // Writes the board into the directory; returns the command line.
  std::function<std::vector<std::string>(const RunDirectory&)> board;
  int status;
  // The console's row 11 at the end: the failure line, or "" when none.
  std::string row_11;
  // Files the run must have written, with the donator count each shows
  // (ASCII bulletins) or -1 for any other bulletin.
  std::map<std::string, long> written;
};

std::vector<std::string> board_with(const RunDirectory& dir, const TestConfig& config,
                                    const std::string& config_name = "KELDARAN.CFG") {
  dir.write(config.user_file, user_record("ANN", 0, 5) + user_record("BOB", 0, 7));
  dir.write(config_name, config.text());
  return {config_name};
}

TEST(HostileInputTest, ConfigurationsAndPaths) {
  const std::string ten_megabytes(10 * 1024 * 1024, 'X');
  std::string garbage(64 * 1024, '\0');
  std::mt19937 random(20261222);
  for (char& byte : garbage) byte = static_cast<char>(random());

  const HostileCase cases[] = {
      // The title takes the first 65 bytes, every later value the next 256,
      // so the user file is 255 X: a name that cannot be opened. The rest of
      // the line is never read.
      {"10 MB configuration on one line",
       [&](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", ten_megabytes);
         return std::vector<std::string>{"KELDARAN.CFG"};
       },
       1,
       "Error Opening " + std::string(66, 'X'),
       {}},
      {"binary garbage",
       [&](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", garbage);
         return std::vector<std::string>{"KELDARAN.CFG"};
       },
       1,
       "",
       {}},
      // Every value missing: the user file's path is empty.
      {"empty configuration",
       [](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", "");
         return std::vector<std::string>{"KELDARAN.CFG"};
       },
       1,
       failure_row("Error Opening  file for Input ...... Aborting!"),
       {}},
      {"paths with blanks",
       [](const RunDirectory& dir) {
         TestConfig config;
         config.user_file = "MY USERS.DAT";
         config.ansi_path = " LEADING BLANK.ANS";
         config.ascii_path = "TRAILING BLANK.ASC ";
         config.rip_path = "IN  SIDE.RIP";
         return board_with(dir, config, "MY CONFIG.CFG");
       },
       0,
       "",
       {{"TRAILING BLANK.ASC ", 2}, {" LEADING BLANK.ANS", -1}, {"IN  SIDE.RIP", -1}}},
      {"paths with bytes past ASCII",
       [](const RunDirectory& dir) {
         TestConfig config;
         config.user_file =
             "US\x8E"
             "RS.DAT";
         config.ansi_path = "D\x99NORS.ANS";
         config.ascii_path = "D\xC4NORS.\xFF";
         config.rip_path = "\xE9\xE9.RIP";
         return board_with(dir, config, "K\x80.CFG");
       },
       0,
       "",
       {{"D\xC4NORS.\xFF", 2}, {"D\x99NORS.ANS", -1}, {"\xE9\xE9.RIP", -1}}},
      // No path of the configuration is taken for a switch, nor a
      // configuration named after "--".
      {"paths with a leading -",
       [](const RunDirectory& dir) {
         TestConfig config;
         config.user_file = "-USERS.DAT";
         config.ansi_path = "-DONORS.ANS";
         config.ascii_path = "--help";
         config.rip_path = "-";
         std::vector<std::string> arguments = board_with(dir, config, "-K.CFG");
         arguments.insert(arguments.begin(), "--");
         return arguments;
       },
       0,
       "",
       {{"--help", 2}, {"-DONORS.ANS", -1}, {"-", -1}}},
      // The longest names a directory takes (a path value holds at most
      // 255 bytes); the temporary file beside each must not need a longer one.
      {"bulletin names of 251 to 255 bytes",
       [](const RunDirectory& dir) {
         TestConfig config;
         config.ansi_path = std::string(255, 'A');
         config.ascii_path = std::string(255, 'S');
         config.rip_path = "sub/" + std::string(251, 'R');
         dir.make_directory("sub");
         return board_with(dir, config);
       },
       0,
       "",
       {{std::string(255, 'S'), 2},
        {std::string(255, 'A'), -1},
        {"sub/" + std::string(251, 'R'), -1}}},
      {"a missing configuration named with a leading -, after --",
       [](const RunDirectory&) {
         return std::vector<std::string>{"--", "-h"};
       },
       1,
       failure_row("Error Opening -h file for Input ...... Aborting!"),
       {}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    std::vector<std::string> arguments = c.board(dir);
    std::vector<std::string> before = dir.entries();

    RunResult result = run_in(dir, arguments);

    ASSERT_TRUE(result.exited && result.status == c.status) << result.describe();
    if (c.status != 0) {
      if (c.row_11.empty()) {
        EXPECT_NE(result.output.find("Error Opening "), std::string::npos) << result.output;
      } else {
        EXPECT_EQ(result.row(11).substr(0, c.row_11.size()), c.row_11);
      }
      // A failed open leaves the directory as it was.
      EXPECT_EQ(dir.entries(), before);
      continue;
    }
    EXPECT_EQ(result.row(11), "");
    EXPECT_EQ(result.row(13), progress_row(2));
    for (const auto& [name, count] : c.written) {
      ASSERT_TRUE(dir.exists(name)) << name;
      if (count >= 0) {
        EXPECT_EQ(footer_count(dir.read(name), "Callers Have Donated"), count);
      }
    }
    EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
  }
}

// The 10 MB header line is cut into the two 256-byte texts.
TEST(HostileInputTest, LongHeaderLineBecomesHeaderAndTrailer) {
  RunDirectory dir;
  TestConfig config;
  config.header_text = std::string(10 * 1024 * 1024, 'H');
  board_with(dir, config);
  RunResult result = run_in(dir, {"KELDARAN.CFG"});
  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  std::string ascii = dir.read("DONORS.ASC");
  const std::string block(256, 'H');
  // No line end follows either text: the header runs into the frame, and
  // the file ends with the trailer.
  EXPECT_EQ(ascii.substr(0, 260), block + "   \xDA");
  EXPECT_EQ(ascii.substr(ascii.size() - 258), "\r\n" + block);
}

// Names carrying terminal controls reach the bulletins with each control
// byte as "?", so no bulletin holds a byte that a terminal would act on.
TEST(HostileInputTest, ControlBytesInNamesBecomeQuestionMarks) {
  struct Name {
    std::string stored;
    std::string listed;
  };
  const Name names[] = {
      {"ESC\x1B[2J", "ESC?[2J"}, {"CR\rHERE", "CR?HERE"}, {"LF\nHERE", "LF?HERE"},
      {"BEL\a\a", "BEL??"},      {"DEL\x7F", "DEL?"},     {"\x01\x1F\x10", "???"},
  };
  RunDirectory dir;
  std::string users;
  for (const Name& name : names) users += user_record(name.stored, 0, 1);
  dir.write("USERS.DAT", users);
  TestConfig config;
  config.header_text = "NONE";
  dir.write("KELDARAN.CFG", config.text());

  RunResult result = run_in(dir, {"KELDARAN.CFG"});
  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();

  std::string ascii = dir.read("DONORS.ASC");
  std::string rip = dir.read("DONORS.RIP");
  std::string ansi = dir.read("DONORS.ANS");
  for (const Name& name : names) {
    SCOPED_TRACE(name.listed);
    EXPECT_NE(ascii.find(" " + name.listed + " "), std::string::npos);
    EXPECT_NE(rip.find("<>" + name.listed + "<>\r\n"), std::string::npos);
    EXPECT_NE(ansi.find(name.listed + " "), std::string::npos);
  }
  // Apart from CR LF pairs, neither the ASCII nor the RIP bulletin has any
  // control byte; the RIP bulletin's page break would be the one exception,
  // and six names fill no page.
  for (const std::string* bulletin : {&ascii, &rip}) {
    for (size_t i = 0; i < bulletin->size(); i++) {
      unsigned char byte = static_cast<unsigned char>((*bulletin)[i]);
      if (byte == '\r' && i + 1 < bulletin->size() && (*bulletin)[i + 1] == '\n') {
        i++;
        continue;
      }
      ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int(byte) << " at " << i;
    }
  }
  // The ANSI bulletin's escapes are its own: each starts a CSI sequence.
  for (size_t at = ansi.find('\x1B'); at != std::string::npos; at = ansi.find('\x1B', at + 1)) {
    ASSERT_EQ(ansi[at + 1], '[') << "at " << at;
  }
  EXPECT_EQ(ansi.find_first_of(std::string("\a\x7F", 2)), std::string::npos);
}

// User files of a few sizes around one record. A short last record keeps
// the tail of the record before it, so one extra byte after a donator is
// another donator, named with that byte as its length.
TEST(HostileInputTest, UserFileSizesAroundOneRecord) {
  const std::string donator = user_record("DONATOR", 0, 9);
  struct Case {
    const char* what;
    std::string users;
    long records;
    long donators;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"0 bytes", "", 0, 0, {}},
      {"1 byte", "\x05", 1, 0, {}},
      {"314 bytes: the donor value is there", donator.substr(0, 314), 1, 1, {"DONATOR"}},
      {"315 bytes", donator, 1, 1, {"DONATOR"}},
      {"316 bytes", donator + "\x03", 2, 2, {"DONATOR", "DON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    dir.write("USERS.DAT", c.users);
    TestConfig config;
    dir.write("KELDARAN.CFG", config.text());

    RunResult result = run_in(dir, {"KELDARAN.CFG"});

    ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
    EXPECT_EQ(result.row(13), progress_row(c.records));
    std::string ascii = dir.read("DONORS.ASC");
    EXPECT_EQ(footer_count(ascii, config.footer_label), c.donators);
    std::string rip = dir.read("DONORS.RIP");
    size_t at = 0;
    for (const std::string& name : c.names) {
      at = rip.find("<>" + name + "<>", at);
      ASSERT_NE(at, std::string::npos) << name;
      at++;
    }
  }
}

// A file-size limit at every byte offset from 0 up to the size of the
// largest bulletin: each run fails with the write-failure line naming the
// first bulletin, in the run's order, that did not fit; every old bulletin
// keeps its bytes and no temporary file is left. At the largest size every
// bulletin fits and the run succeeds. The runs go in parallel.
TEST(FaultSweepTest, FileSizeLimitAtEveryByteOffset) {
  TestConfig config;
  config.header_text = "NONE";
  const std::string users = user_record("ANN", 0, 5) + user_record("BOB", 0, 7);
  std::string fresh[3];
  {
    RunDirectory reference;
    reference.write("USERS.DAT", users);
    reference.write("KELDARAN.CFG", config.text());
    RunResult result = run_in(reference, {"KELDARAN.CFG"});
    ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
    for (int i = 0; i < 3; i++) fresh[i] = reference.read(BULLETINS[i]);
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
      RunDirectory dir;
      dir.write("USERS.DAT", users);
      dir.write("KELDARAN.CFG", config.text());
      write_old_bulletins(dir);
      std::vector<std::string> before = dir.entries();

      RunResult result = run_in(dir, {"KELDARAN.CFG"}, limit);

      std::string first_cut;
      for (int i = 0; i < 3 && first_cut.empty(); i++) {
        if (static_cast<long long>(fresh[i].size()) > limit) first_cut = BULLETINS[i];
      }
      bool ok;
      if (first_cut.empty()) {
        ok = result.exited && result.status == 0 && result.row(11).empty() &&
             dir.temporaries().empty();
        for (int i = 0; i < 3; i++) ok = ok && dir.read(BULLETINS[i]) == fresh[i];
      } else {
        ok = result.exited && result.status == 1 &&
             result.row(11) ==
                 failure_row("Error Writing " + first_cut + " file ...... Aborting!") &&
             dir.entries() == before;
        for (int i = 0; i < 3; i++) ok = ok && dir.read(BULLETINS[i]) == OLD_BULLETIN[i];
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
}

// Killed at moments spread over the whole run, and many of them near its
// end where the bulletins are synced and renamed, a run leaves each
// bulletin with either its old bytes or the whole new bulletin.
TEST(FaultSweepTest, RunKilledAtRandomMomentsLeavesOldOrCompleteBulletins) {
  constexpr int DONATORS = 60000;
  constexpr int KILLS = 50;
  RunDirectory dir;
  TestConfig config;
  dir.write("USERS.DAT", many_donators(DONATORS));
  dir.write("KELDARAN.CFG", config.text());

  std::string complete[3];
  auto start = std::chrono::steady_clock::now();
  RunResult reference = run_in(dir, {"KELDARAN.CFG"});
  long run_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
  ASSERT_TRUE(reference.exited && reference.status == 0) << reference.describe();
  for (int i = 0; i < 3; i++) complete[i] = dir.read(BULLETINS[i]);
  ASSERT_EQ(footer_count(complete[1], config.footer_label), DONATORS);

  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> anywhere(0, run_us);
  std::uniform_int_distribution<long> near_end(run_us * 7 / 10, run_us * 11 / 10);
  int kept_old = 0, replaced = 0, finished = 0;
  for (int attempt = 0; attempt < KILLS; attempt++) {
    long delay_us = attempt % 2 == 0 ? anywhere(random) : near_end(random);
    SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us of a " + std::to_string(run_us) +
                 " us run");
    for (const std::string& left : dir.temporaries()) unlink(dir.at(left).c_str());
    write_old_bulletins(dir);
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    ProgramRun run(dir, options);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    run.send_signal(SIGKILL);
    RunResult result = run.wait();
    ASSERT_FALSE(result.timed_out);
    if (result.exited) finished++;
    for (int i = 0; i < 3; i++) {
      std::string now = dir.read(BULLETINS[i]);
      if (now == OLD_BULLETIN[i]) {
        kept_old++;
      } else if (now == complete[i]) {
        replaced++;
      } else {
        ADD_FAILURE() << BULLETINS[i] << " holds " << now.size() << " bytes: neither the old "
                      << OLD_BULLETIN[i].size() << " nor the complete " << complete[i].size();
      }
    }
  }
  // The kills must have hit the run, not only its end.
  EXPECT_GT(kept_old, 0);
  RecordProperty("bulletins_kept_old", kept_old);
  RecordProperty("bulletins_replaced", replaced);
  RecordProperty("runs_finished_before_kill", finished);
}

// A run of the program under /usr/bin/time, for its peak resident set.
// A child's own wait4 figures would not do: its peak starts from the size
// of the test process that forked it.
constexpr const char TIME_PROGRAM[] = "/usr/bin/time";

struct MeasuredRun {
  int wait_status = -1;
  long peak_rss_kib = -1;
  std::vector<std::string> rows;  // the console's final rows, blanks trimmed
};

std::vector<std::string> lines_of_file(const std::string& path) {
  std::vector<std::string> lines;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return lines;
  std::string line;
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  fclose(file);
  return lines;
}

MeasuredRun run_measured(const RunDirectory& dir, const std::vector<std::string>& arguments) {
  MeasuredRun run;
  // Both files sit beside work(), so they are no entries of the run's
  // directory.
  const std::string output_path = dir.work() + "/../console.txt";
  const std::string rss_path = dir.work() + "/../peak_rss.txt";
  std::vector<std::string> words = {TIME_PROGRAM, "-f", "%M", "-o", rss_path, KELDARAN_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(dir.work().c_str()) != 0 || dup2(out, STDOUT_FILENO) < 0) _exit(120);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0 || waitpid(pid, &run.wait_status, 0) != pid) return run;
  run.rows = lines_of_file(output_path);
  std::vector<std::string> rss = lines_of_file(rss_path);
  if (!rss.empty()) run.peak_rss_kib = strtol(rss.back().c_str(), nullptr, 10);
  return run;
}

// A sparse user file past 4 GiB, all zeros but one donator past the 2 GiB
// mark and one past the 4 GiB mark (where a 32-bit signed or unsigned file
// offset would end), is read to its end: the last record number shown is
// ceil(size / 315), both donators are found, and the memory the run uses
// does not grow with the file.
TEST(FaultSweepTest, SparseUserFileBeyondFourGibibytes) {
  const long long size = (4LL << 30) + 1000;
  const long long records = (size + 314) / 315;
  // Records wholly past 2 GiB and wholly past 4 GiB.
  const struct {
    const char* name;
    long long record;
  } donators[] = {{"PAST TWO GIB", (2LL << 30) / 315 + 2},
                  {"PAST FOUR GIB", (4LL << 30) / 315 + 2}};
  RunDirectory dir;
  TestConfig config;
  config.ansi_path = "NONE";
  config.rip_path = "NONE";
  dir.write("KELDARAN.CFG", config.text());
  {
    int fd = open(dir.at("USERS.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    for (const auto& donator : donators) {
      std::string record = user_record(donator.name, 0, 1);
      ASSERT_EQ(pwrite(fd, record.data(), record.size(), donator.record * 315),
                static_cast<ssize_t>(record.size()));
    }
    close(fd);
  }

  if (access(TIME_PROGRAM, X_OK) != 0) GTEST_SKIP() << TIME_PROGRAM << " is not installed";
  MeasuredRun run = run_measured(dir, {"KELDARAN.CFG"});

  ASSERT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0)
      << "wait status " << run.wait_status;
  EXPECT_EQ(run.rows.size() >= 13 ? run.rows[12] : "", progress_row(static_cast<long>(records)));
  std::string ascii = dir.read("DONORS.ASC");
  EXPECT_EQ(footer_count(ascii, config.footer_label), 2);
  for (const auto& donator : donators) {
    EXPECT_NE(ascii.find(donator.name), std::string::npos) << donator.name;
  }
  EXPECT_GT(run.peak_rss_kib, 0);
  EXPECT_LT(run.peak_rss_kib, 64 * 1024) << "peak RSS " << run.peak_rss_kib << " KiB";
  RecordProperty("peak_rss_kib", static_cast<int>(run.peak_rss_kib));
}

// Another program replaces the user file's contents while the run reads
// it: it cuts the file to nothing and writes it out again, over and over.
// The run sees the file end wherever it happens to be, and ends normally
// with a count no larger than the board.
TEST(FaultSweepTest, UserFileTruncatedAndRewrittenDuringTheScan) {
  constexpr int DONATORS = 100000;
  RunDirectory dir;
  TestConfig config;
  const std::string users = many_donators(DONATORS);
  dir.write("USERS.DAT", users);
  dir.write("KELDARAN.CFG", config.text());

  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  std::thread rewriter([&]() {
    const std::string path = dir.at("USERS.DAT");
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
  RunResult result = run_in(dir, {"KELDARAN.CFG"});
  stop = true;
  rewriter.join();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_GT(rewrites, 0);
  EXPECT_EQ(result.row(11), "");
  long count = footer_count(dir.read("DONORS.ASC"), config.footer_label);
  EXPECT_GE(count, 0);
  EXPECT_LE(count, DONATORS);
  EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace run_harness
