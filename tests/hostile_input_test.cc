// Whole-program tests of hostile input: configurations and user files that
// are wrong in every way a board can get them wrong, paths no sysop would
// choose, names that carry terminal controls, user files around the size of
// one record and one past 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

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

// Writes three_users() where |config| reads them and |config| as
// |config_name|; returns the command line that names it.
std::vector<std::string> board_with(const RunDirectory& dir, const TestConfig& config,
                                    const std::string& config_name = "KELDARAN.CFG") {
  dir.write(config.user_file, three_users());
  dir.write(config_name, config.text());
  return {config_name};
}

TEST(HostileInputTest, ConfigurationsAndPaths) {
  const std::string ten_megabytes(10 * 1024 * 1024, 'X');
  std::string garbage(64 * 1024, '\0');
  std::mt19937 random(20261222);
  for (char& byte : garbage) byte = static_cast<char>(random());

  const HostileCase cases[] = {
      // Numbers without a digit: refused.
      {"10 MB configuration on one line",
       [&](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", ten_megabytes);
         return std::vector<std::string>{"KELDARAN.CFG"};
       },
       1,
       failure_row("Refusing KELDARAN.CFG file ...... Aborting!"),
       {}},
      // Published as it stands, the title takes the first 65 bytes, every
      // later value the next 256, so the user file is 255 X: a name that
      // cannot be opened. The rest of the line is never read.
      {"10 MB configuration on one line, forced",
       [&](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", ten_megabytes);
         return std::vector<std::string>{"--force", "KELDARAN.CFG"};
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
       failure_row("Refusing KELDARAN.CFG file ...... Aborting!"),
       {}},
      {"binary garbage, forced",
       [&](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", garbage);
         return std::vector<std::string>{"KELDARAN.CFG", "--force"};
       },
       1,
       "",
       {}},
      {"empty configuration",
       [](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", "");
         return std::vector<std::string>{"KELDARAN.CFG"};
       },
       1,
       failure_row("Refusing KELDARAN.CFG file ...... Aborting!"),
       {}},
      // Every value missing: the user file's path is empty.
      {"empty configuration, forced",
       [](const RunDirectory& dir) {
         dir.write("KELDARAN.CFG", "");
         return std::vector<std::string>{"--force", "KELDARAN.CFG"};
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

    RunResult result = run_built_keldaran(dir, arguments);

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
    EXPECT_EQ(result.row(13), progress_row(3));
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
  RunResult result = run_built_keldaran(dir, {"KELDARAN.CFG"});
  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  std::string ascii = dir.read("DONORS.ASC");
  const std::string block(256, 'H');
  // No line end follows either text: the header runs into the frame, and
  // the file ends with the trailer.
  EXPECT_EQ(ascii.substr(0, 260), block + "   \xDA");
  EXPECT_EQ(ascii.substr(ascii.size() - 258), "\r\n" + block);
}

// A missing configuration with a long name is reported to the end of the
// message.
TEST(HostileInputTest, LongMissingConfigurationNameIsReportedWhole) {
  Board board;
  board.write();
  std::string name = std::string(2100, 'x') + "END";
  board.options.arguments = {name};
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_NE(result.output.find("xxxEND file for Input ...... Aborting!"), std::string::npos);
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

  RunResult result = run_built_keldaran(dir, {"KELDARAN.CFG"});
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
// Whatever bytes a path holds, the lines the program adds to the screen's
// (standard error, and --check on standard output) carry no control
// character of their own: each shows as \xNN. The directory the run is in,
// the configuration's name and the paths inside it all hold ESC, BEL, a C1
// control and a byte that is no UTF-8.
TEST(HostileInputTest, ControlBytesInPathsNeverReachTheTerminal) {
  const std::string nasty =
      "\x1B]0;owned\x07\x1B[2J\x9B"
      "1m\x7F";
  // A byte other than a line feed that would move, ring or colour a
  // terminal: C0 controls, DEL, and the C1 controls as raw bytes or as
  // UTF-8.
  auto control_at = [](const std::string& text) -> size_t {
    for (size_t i = 0; i < text.size(); i++) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F || byte == 0x9B) return i;
      if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        return i;
      }
    }
    return std::string::npos;
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool with_user_file;
    int status;
  };
  const Case cases[] = {
      {"a run that goes through", {"K" + nasty + ".CFG", "extra" + nasty}, true, 0},
      {"a run whose user file is missing", {"K" + nasty + ".CFG"}, false, 1},
      {"a missing configuration", {"M" + nasty + ".CFG"}, true, 1},
      {"--check", {"--check", "K" + nasty + ".CFG"}, false, 1},
      {"an unknown option", {"--" + nasty}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    const std::string sub = "d" + nasty;
    dir.make_directory(sub);
    TestConfig config;
    config.user_file = "U" + nasty + ".DAT";
    config.ansi_path = "A" + nasty + ".ANS";
    config.ascii_path = "NONE";
    config.rip_path = "out" + nasty + "/R.RIP";
    dir.make_directory(sub + "/out" + nasty);
    if (c.with_user_file) dir.write(sub + "/" + config.user_file, three_users());
    dir.write(sub + "/K" + nasty + ".CFG", config.text());
    RunOptions options;
    options.arguments = c.arguments;
    options.wrapper = {"sh", "-c", "cd \"$0\" && exec \"$@\"", sub};
    RunResult result = run_program(dir, options);
    ASSERT_TRUE(exited_with(result, c.status)) << result.describe() << result.errors;
    EXPECT_FALSE(result.errors.empty());
    EXPECT_EQ(control_at(result.errors), std::string::npos) << result.errors;
    EXPECT_EQ(control_at(result.output), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find("\\x1B]0;owned\\x07"), std::string::npos) << result.errors;
  }
}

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

    // An empty user file is published only when forced.
    RunResult result = run_built_keldaran(
        dir, c.users.empty() ? std::vector<std::string>{"--force", "KELDARAN.CFG"}
                             : std::vector<std::string>{"KELDARAN.CFG"});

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

// The peak resident set of a run is taken by /usr/bin/time around it. A
// child's own wait4 figures would not do: its peak starts from the size of
// the test process that forked it.
constexpr const char TIME_PROGRAM[] = "/usr/bin/time";

// A sparse user file past 4 GiB, all zeros but one donator past the 2 GiB
// mark and one past the 4 GiB mark (where a 32-bit signed or unsigned file
// offset would end), is read to its end: the last record number shown is
// ceil(size / 315), both donators are found, and the memory the run uses
// does not grow with the file.
TEST(HostileInputTest, SparseUserFileBeyondFourGibibytes) {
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
  // The figure goes beside work(), out of the run's directory.
  RunOptions options;
  options.arguments = {"KELDARAN.CFG"};
  options.wrapper = {TIME_PROGRAM, "-f", "%M", "-o", dir.work() + "/../peak_rss.txt"};
  RunResult result = run_program(dir, options);

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(result.row(13), progress_row(static_cast<long>(records)));
  std::string ascii = dir.read("DONORS.ASC");
  EXPECT_EQ(footer_count(ascii), 2);
  for (const auto& donator : donators) {
    EXPECT_NE(ascii.find(donator.name), std::string::npos) << donator.name;
  }
  std::vector<std::string> figures = split_lines(dir.read("../peak_rss.txt"));
  long peak_rss_kib = figures.empty() ? -1 : strtol(figures.back().c_str(), nullptr, 10);
  EXPECT_GT(peak_rss_kib, 0);
  EXPECT_LT(peak_rss_kib, 64 * 1024) << "peak RSS " << peak_rss_kib << " KiB";
  RecordProperty("peak_rss_kib", static_cast<int>(peak_rss_kib));
}

}  // namespace
}  // namespace run_harness
