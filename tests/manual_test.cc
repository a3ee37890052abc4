// The sysop's manual (doc/KELDARAN.DOC) and the manual page (doc/keldaran.1)
// held against the program: the manual's own format, its complete example
// configuration, the bulletin and the logs it shows, its tables of numbers,
// NONE rules and exit statuses, and the example scripts of both documents,
// each run through the built program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "testing/boards.h"
#include "testing/cp437_glyphs.h"

namespace run_harness {
namespace {

namespace fs = std::filesystem;

const std::string MANUAL = "doc/KELDARAN.DOC";
const std::string MANUAL_UTF8 = "doc/KELDARAN.DOC.utf8";
const std::string MAN_PAGE = "doc/keldaran.1";

const std::vector<std::string>& manual_lines() {
  static const std::vector<std::string> lines = split_lines(read_source(MANUAL), "\r\n");
  return lines;
}

// The lines the manual shows between its cut marks for |label|.
std::vector<std::string> cut_from_manual(const std::string& label) {
  const std::string begin = "-----8<----- " + label + " -----8<-----";
  const std::string end = "-----8<----- end of " + label + " -----8<-----";
  const std::vector<std::string>& lines = manual_lines();
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] != begin) continue;
    for (size_t j = i + 1; j < lines.size(); j++) {
      if (lines[j] == end)
        return std::vector<std::string>(lines.begin() + i + 1, lines.begin() + j);
    }
  }
  ADD_FAILURE() << "the manual has no block \"" << label << "\" between cut marks";
  return {};
}

// The manual's example configuration, as its lines stand between the cut
// marks, with a way to change one of its 48 values.
class ExampleConfig {
 public:
  ExampleConfig() : lines_(cut_from_manual("KELDARAN.CFG")) {}

  // Replaces value |number| (counted from 1, comments not counted).
  ExampleConfig& set(int number, const std::string& text) {
    int seen = 0;
    for (std::string& line : lines_) {
      if (!line.empty() && line[0] == ';') continue;
      if (++seen == number) {
        line = text;
        return *this;
      }
    }
    ADD_FAILURE() << "the example has no value " << number;
    return *this;
  }
  // Drops every line after value |number|.
  ExampleConfig& end_after(int number) {
    int seen = 0;
    for (size_t i = 0; i < lines_.size(); i++) {
      if (!lines_[i].empty() && lines_[i][0] == ';') continue;
      if (++seen == number) {
        lines_.resize(i + 1);
        return *this;
      }
    }
    ADD_FAILURE() << "the example has no value " << number;
    return *this;
  }
  // As the manual holds it: CR LF line ends, which the reader drops.
  std::string text() const { return join(lines_, "\r\n"); }

 private:
  std::vector<std::string> lines_;
};

struct ExampleUser {
  std::string name;
  int key;
  long donor_value;
  bool listed;
};

// The manual's example user file, read from its table: the name in the
// first 18 columns, then the key, the donor value and whether it is listed.
std::vector<ExampleUser> example_users() {
  std::vector<ExampleUser> users;
  std::vector<std::string> lines = cut_from_manual("example users");
  for (size_t i = 1; i < lines.size(); i++) {
    const std::string& line = lines[i];
    ExampleUser user;
    user.name = line.substr(0, 18);
    user.name.erase(user.name.find_last_not_of(' ') + 1);
    char verdict[16] = "";
    if (sscanf(line.c_str() + 18, "%d %ld %15s", &user.key, &user.donor_value, verdict) != 3) {
      ADD_FAILURE() << "cannot read the example user line: " << line;
      continue;
    }
    user.listed = strcmp(verdict, "listed") == 0;
    users.push_back(user);
  }
  return users;
}

// A directory holding the manual's example configuration as KELDARAN.CFG
// and its example user file as CALLERS.DAT.
void set_up_example_board(const RunDirectory& board, const ExampleConfig& config) {
  board.write("KELDARAN.CFG", config.text());
  std::vector<std::string> list;
  for (const ExampleUser& user : example_users()) {
    list.push_back(user.name + "|" + std::to_string(user.key) + "|" +
                   std::to_string(user.donor_value));
  }
  make_user_file(board, "CALLERS.DAT", join(list, "\n"));
}

// Runs |script| with /bin/sh in |board| as cron runs a job: with only the
// environment cron gives it (the built program first on its PATH), no
// terminal, standard input empty, and standard output and error read apart,
// as what cron would mail. |arguments| come after the script's path.
RunResult run_script(const RunDirectory& board, const std::string& script,
                     const std::vector<std::string>& arguments = {}) {
  RunOptions options;
  const std::string program_directory = fs::path(KELDARAN_BINARY).parent_path();
  options.wrapper = {"env",
                     "-i",
                     "PATH=" + program_directory + ":/usr/bin:/bin",
                     "HOME=" + board.work(),
                     "LOGNAME=bbs",
                     "SHELL=/bin/sh"};
  options.program = "/bin/sh";
  options.arguments = {script};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return run_program(board, options);
}

// The nightly job's files, as the package ships them.
const char* const NIGHTLY_FILES[] = {"keldaran-nightly.sh", "keldaran.cron", "keldaran.logrotate",
                                     "keldaran-nightly.service", "keldaran-nightly.timer"};

// A log's lines as the manual shows them: each line longer than 79
// characters broken at its last blank that leaves at most 79, and the
// board's directory written as /bbs.
std::vector<std::string> as_the_manual_shows(std::vector<std::string> log,
                                             const std::string& board_directory) {
  std::vector<std::string> shown;
  for (std::string& line : log) {
    for (size_t at = line.find(board_directory); at != std::string::npos;
         at = line.find(board_directory, at)) {
      line.replace(at, board_directory.size(), "/bbs");
    }
    // The box characters take three bytes each but one column.
    auto columns = [](const std::string& text) {
      size_t count = 0;
      for (unsigned char c : text) count += (c & 0xC0) != 0x80;
      return count;
    };
    while (columns(line) > 79) {
      size_t blank = line.rfind(' ', 79);
      if (blank == std::string::npos || blank == 0) break;
      shown.push_back(line.substr(0, blank));
      line = line.substr(blank + 1);
    }
    shown.push_back(line);
  }
  return shown;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ManualFormat, CrLfLinesOfAtMost79ColumnsInCodePage437) {
  const std::string manual = read_source(MANUAL);
  ASSERT_FALSE(manual.empty()) << MANUAL;
  EXPECT_TRUE(ends_with(manual, "\r\n"));
  // The box characters the manual draws its pictures with, as single code
  // page 437 bytes; anything else above 0x7F (a UTF-8 sequence, say) would
  // show as rubbish on a PC.
  const std::string box_bytes = "\xB3\xBA\xBF\xC0\xC4\xD9\xDA\xD6\xB7\xD3\xBD";
  int line = 1;
  int column = 0;
  for (size_t i = 0; i < manual.size(); i++) {
    unsigned char c = static_cast<unsigned char>(manual[i]);
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < manual.size() && manual[i + 1] == '\n') << "lone CR on line " << line;
      continue;
    }
    if (c == '\n') {
      EXPECT_TRUE(i > 0 && manual[i - 1] == '\r') << "LF without CR on line " << line;
      EXPECT_LE(column, 79) << "line " << line << " is " << column << " columns wide";
      line++;
      column = 0;
      continue;
    }
    column++;
    bool printable = c >= 0x20 && c < 0x7F;
    bool box = c >= 0x80 && box_bytes.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_TRUE(printable || box) << "byte " << static_cast<int>(c) << " on line " << line;
  }
}

TEST(ManualExample, ConfigurationAndUserFileMakeTheBulletinsShown) {
  RunDirectory board;
  set_up_example_board(board, ExampleConfig());
  // With no argument, KELDARAN.CFG in the current directory is read.
  RunResult result = run_built_keldaran(board, {});
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(board.entries(), (std::vector<std::string>{"CALLERS.DAT", "DONORS.ANS", "DONORS.ASC",
                                                       "DONORS.RIP", "KELDARAN.CFG"}))
      << "a temporary file was left behind";

  const std::string ascii = board.read("DONORS.ASC");
  EXPECT_EQ(ascii, join(cut_from_manual("DONORS.ASC"), "\r\n"));
  for (const ExampleUser& user : example_users()) {
    EXPECT_EQ(ascii.find(user.name) != std::string::npos, user.listed) << user.name;
  }

  // The ANSI bulletin: the header on its own line, the margin row in
  // ESC[40m, each pair as ESC[attribute;foreground;frame]m, every later line
  // starting with cursor up and 79 forward, no trailer and so no reset.
  const std::string header = "Our thanks to every caller who keeps this board running:";
  std::vector<std::string> ansi = split_lines(board.read("DONORS.ANS"), "\r\n");
  ASSERT_GE(ansi.size(), 3u);
  EXPECT_EQ(ansi[0], header);
  EXPECT_EQ(ansi[1], "\033[40m" + std::string(79, ' ') + "\033[40m");
  EXPECT_TRUE(starts_with(ansi[2], "\033[A\033[79C\033[40m    \033[1;36;44m\xDA")) << ansi[2];
  for (size_t i = 2; i < ansi.size(); i++) {
    EXPECT_TRUE(starts_with(ansi[i], "\033[A\033[79C")) << "line " << i + 1;
    EXPECT_TRUE(ends_with(ansi[i], "\033[40m")) << "line " << i + 1;
  }
  EXPECT_EQ(ansi.back(), "\033[A\033[79C\033[40m \033[40m");
  EXPECT_EQ(board.read("DONORS.ANS").find("\033[0m"), std::string::npos);

  // The RIP bulletin: 1 and 33 become palette 14 (0E), background 44
  // becomes 1 (01); three names, so no page break.
  const std::string rip = board.read("DONORS.RIP");
  EXPECT_TRUE(starts_with(rip, header + "\r\n!|1K|*|"));
  EXPECT_NE(rip.find("\r\n!|1B0000020074030E000F080100000F07000000|Y00000100|1U1E28822O0000"
                     "<>Alice Archer<>\r\n"),
            std::string::npos);
  EXPECT_NE(rip.find("|1U1E60FU680000<>3 Callers Have Donated<>\r\n"), std::string::npos);
  EXPECT_TRUE(ends_with(rip, "<>3 Callers Have Donated<>\r\n"));
  EXPECT_EQ(rip.find('\x10'), std::string::npos);
}

// The manual shows each of the nightly job's shipped files whole.
TEST(ManualExample, ShowsTheShippedNightlyJob) {
  for (const char* file : NIGHTLY_FILES) {
    EXPECT_EQ(join(cut_from_manual(file), "\n"),
              read_source(std::string("examples/nightly/") + file))
        << file;
  }
}

// The shipped script, run as cron runs it in the manual's example board two
// nights running and then on a night without the user file, keeps the log
// the manual shows, each entry after its date line. The good nights print
// nothing, so cron mails nothing; the failed night prints its entry on
// standard error and ends with keldaran's status. The first night's
// configuration is named in other letters, as a sysop may save it.
TEST(ManualExample, NightlyScriptKeepsTheLogShown) {
  RunDirectory board;
  set_up_example_board(board, ExampleConfig());
  const std::string script = SOURCE_DIR + "/examples/nightly/keldaran-nightly.sh";
  const std::vector<std::string> good = cut_from_manual("keldaran.log");
  const std::vector<std::string> failed = cut_from_manual("keldaran.log, a failed night");
  // The log so far, as the manual shows it, and where each entry starts.
  std::vector<std::string> log;
  auto entry_at = [&](size_t first, const std::vector<std::string>& entry, const char* night) {
    ASSERT_GE(log.size(), first + 1 + entry.size()) << board.read("logs/keldaran.log");
    EXPECT_EQ(log[first].rfind("== ", 0), 0u) << night << ": the date line is " << log[first];
    for (size_t i = 0; i < entry.size(); i++) {
      EXPECT_EQ(log[first + 1 + i], utf8_from_cp437(entry[i])) << night << ", line " << i + 2;
    }
  };

  fs::rename(board.at("KELDARAN.CFG"), board.at("keldaran.cfg"));
  RunResult night = run_script(board, script, {board.work()});
  ASSERT_EQ(night.status, 0) << night.output << night.errors;
  EXPECT_EQ(night.output + night.errors, "") << "a good night writes only into its log";
  // The first night makes the bulletins.
  log = as_the_manual_shows(split_lines(board.read("logs/keldaran.log"), "\n"), board.work());
  ASSERT_EQ(log.size(), 3u) << board.read("logs/keldaran.log");
  EXPECT_NE(log[1].find("; created \"DONORS.ANS\""), std::string::npos) << log[1];
  fs::rename(board.at("keldaran.cfg"), board.at("KELDARAN.CFG"));

  night = run_script(board, script, {board.work()});
  ASSERT_EQ(night.status, 0) << night.output << night.errors;
  EXPECT_EQ(night.output + night.errors, "") << "a good night writes only into its log";
  log = as_the_manual_shows(split_lines(board.read("logs/keldaran.log"), "\n"), board.work());
  ASSERT_EQ(log.size(), 3u + 1 + good.size()) << board.read("logs/keldaran.log");
  entry_at(3, good, "a good night");

  // A night without the user file: the log tells, the script ends with
  // keldaran's status, and the bulletins of the night before stay.
  const std::string bulletins_before =
      board.read("DONORS.ANS") + board.read("DONORS.ASC") + board.read("DONORS.RIP");
  fs::remove(board.at("CALLERS.DAT"));
  night = run_script(board, script, {board.work()});
  EXPECT_EQ(night.status, 1) << night.output << night.errors;
  log = as_the_manual_shows(split_lines(board.read("logs/keldaran.log"), "\n"), board.work());
  ASSERT_EQ(log.size(), 3u + (1 + good.size()) + (1 + failed.size()))
      << board.read("logs/keldaran.log");
  entry_at(4 + good.size(), failed, "a failed night");
  // What cron mails: the night's entry, as the log has it, on standard error.
  EXPECT_EQ(night.output, "");
  const std::vector<std::string> mailed =
      as_the_manual_shows(split_lines(night.errors, "\n"), board.work());
  ASSERT_EQ(mailed.size(), failed.size()) << night.errors;
  for (size_t i = 0; i < failed.size(); i++) {
    EXPECT_EQ(mailed[i], utf8_from_cp437(failed[i])) << "mailed line " << i + 1;
  }
  EXPECT_EQ(board.read("DONORS.ANS") + board.read("DONORS.ASC") + board.read("DONORS.RIP"),
            bulletins_before);
}

// Each number of the manual's table, given as the first exclusion key, must
// exclude exactly the user whose key is the value the table gives.
TEST(ManualNumbers, EveryRowOfTheTableReadsAsShown) {
  const std::vector<std::string>& lines = manual_lines();
  const std::string heading = "   Line reads      Value       Line reads      Value";
  size_t at = 0;
  while (at < lines.size() && lines[at] != heading) at++;
  ASSERT_LT(at, lines.size()) << "the table of numbers is missing";
  std::vector<std::pair<std::string, int>> rows;
  for (size_t i = at + 1; i < lines.size() && !lines[i].empty(); i++) {
    const std::string& line = lines[i];
    ASSERT_GE(line.size(), 48u) << line;
    for (size_t column : {size_t{3}, size_t{31}}) {
      std::string text = line.substr(column, 16);
      text.erase(text.find_last_not_of(' ') + 1);
      rows.emplace_back(text, atoi(line.substr(column + 16, 12).c_str()));
    }
  }
  ASSERT_EQ(rows.size(), 12u);
  for (const auto& [text, value] : rows) {
    SCOPED_TRACE("line \"" + text + "\"");
    RunDirectory board;
    board.write("KELDARAN.CFG", ExampleConfig().set(7, text).text());
    ASSERT_TRUE(make_user_file(board, "CALLERS.DAT",
                               "Matched|" + std::to_string(value) + "|1\nUnmatched|999|1\n"));
    // A number without a digit is refused unless forced.
    RunResult result = run_built_keldaran(board, {"--force"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    const std::string ascii = board.read("DONORS.ASC");
    EXPECT_EQ(ascii.find("Matched "), std::string::npos) << "the key did not read as " << value;
    EXPECT_NE(ascii.find(" 1 Callers Have Donated "), std::string::npos);
  }
}

TEST(ManualNoneRules, BulletinPathsHeadersAndTrailersAsDescribed) {
  const std::string frame_top = "   \xDA";
  struct Case {
    const char* what;
    std::function<void(ExampleConfig&)> change;
    std::function<void(const RunDirectory&)> check;
  };
  const Case cases[] = {
      {"an ASCII path of exactly NONE skips that bulletin",
       [](ExampleConfig& config) { config.set(5, "NONE"); },
       [](const RunDirectory& board) {
         EXPECT_FALSE(fs::exists(board.at("DONORS.ASC")));
         EXPECT_FALSE(fs::exists(board.at("NONE")));
         EXPECT_TRUE(fs::exists(board.at("DONORS.ANS")));
       }},
      {"a path of none in small letters is a file name",
       [](ExampleConfig& config) { config.set(5, "none"); },
       [&](const RunDirectory& board) {
         EXPECT_NE(board.read("none").find(frame_top), std::string::npos);
       }},
      {"NONE followed by a blank is a file name",
       [](ExampleConfig& config) { config.set(6, "NONE "); },
       [](const RunDirectory& board) { EXPECT_TRUE(fs::exists(board.at("NONE "))); }},
      {"a header of nOnE is left out", [](ExampleConfig& config) { config.set(47, "nOnE"); },
       [&](const RunDirectory& board) {
         EXPECT_TRUE(starts_with(board.read("DONORS.ASC"), frame_top));
         EXPECT_TRUE(starts_with(board.read("DONORS.ANS"), "\033[40m "));
       }},
      {"a trailer is written last; in the ANSI bulletin a reset follows it",
       [](ExampleConfig& config) { config.set(48, "Bye now."); },
       [](const RunDirectory& board) {
         EXPECT_TRUE(ends_with(board.read("DONORS.ASC"), "\xD9\r\nBye now.\r\n"));
         EXPECT_TRUE(ends_with(board.read("DONORS.ANS"), "\r\nBye now.\r\n\033[0m"));
         EXPECT_TRUE(ends_with(board.read("DONORS.RIP"), "<>\r\nBye now.\r\n"));
       }},
      {"a header that ends the file without a line end runs on into the frame",
       [](ExampleConfig& config) { config.end_after(47); },
       [&](const RunDirectory& board) {
         const std::string ascii = board.read("DONORS.ASC");
         EXPECT_TRUE(starts_with(
             ascii, "Our thanks to every caller who keeps this board running:" + frame_top))
             << ascii.substr(0, 80);
       }},
      {"a last colour line of 37 without a line end reads as 3",
       [](ExampleConfig& config) { config.end_after(46); },
       [](const RunDirectory& board) {
         // The footer's pair 28/29, then the 21 blanks before the count.
         EXPECT_NE(board.read("DONORS.ANS")
                       .find("\033[1;3;44m" + std::string(21, ' ') + "3 Callers Have Donated"),
                   std::string::npos);
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    RunDirectory board;
    ExampleConfig config;
    test_case.change(config);
    std::string text = config.text();
    // The last two cases end the file on their last value, with no line end.
    if (strstr(test_case.what, "without a line end")) text.resize(text.size() - 2);
    board.write("KELDARAN.CFG", text);
    ASSERT_TRUE(make_user_file(board, "CALLERS.DAT",
                               "Alice Archer|10|25\nCarla Castillo|10|10\nErin Ellsworth|10|5\n"));
    // Those two end before the last value: published only when forced.
    bool ends_early = strstr(test_case.what, "without a line end") != nullptr;
    RunResult result = run_built_keldaran(
        board, ends_early ? std::vector<std::string>{"--force"} : std::vector<std::string>{});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    test_case.check(board);
  }
}

// The exit statuses and messages of chapters 2 and 7. Before each run the
// board holds bulletins of an earlier run; after a failure they must be
// exactly as they were.
TEST(ManualExitStatus, EveryCaseEndsWithTheStatusAndMessageGiven) {
  struct Case {
    const char* what;
    std::function<void(const RunDirectory&, ExampleConfig&)> prepare;
    std::vector<std::string> arguments;
    int status;
    const char* message;  // part of the final screen
  };
  const auto no_change = [](const RunDirectory&, ExampleConfig&) {};
  const Case cases[] = {
      {"a run that goes through", no_change, {}, 0, "Checking User 3 to find"},
      {"all three bulletins NONE",
       [](const RunDirectory&, ExampleConfig& config) {
         config.set(4, "NONE").set(5, "NONE").set(6, "NONE");
       },
       {},
       0,
       "Checking User 3 to find"},
      {"no argument and KELDARAN.CFG spelled keldaran.cfg",
       [](const RunDirectory& board, ExampleConfig&) {
         fs::rename(board.at("KELDARAN.CFG"), board.at("keldaran.cfg"));
       },
       {},
       0,
       "Checking User 3 to find"},
      {"no argument and no KELDARAN.CFG: the usage screen",
       [](const RunDirectory& board, ExampleConfig&) { fs::remove(board.at("KELDARAN.CFG")); },
       {},
       1,
       "Cannot Open Config File Keldaran.cfg!"},
      {"a configuration file named that does not exist",
       no_change,
       {"MISSING.CFG"},
       1,
       "Error Opening MISSING.CFG file for Input ...... Aborting!"},
      {"no user file",
       [](const RunDirectory& board, ExampleConfig&) { fs::remove(board.at("CALLERS.DAT")); },
       {},
       1,
       "Error Opening CALLERS.DAT file for Input ...... Aborting!"},
      {"a bulletin in a directory that does not exist",
       [](const RunDirectory&, ExampleConfig& config) { config.set(6, "gone/DONORS.RIP"); },
       {},
       1,
       "Error Opening gone/DONORS.RIP file for Output ...... Aborting!"},
      {"an empty bulletin path",
       [](const RunDirectory&, ExampleConfig& config) { config.set(5, ""); },
       {},
       1,
       "Error Opening  file for Output ...... Aborting!"},
      {"a bulletin path naming the user file",
       [](const RunDirectory&, ExampleConfig& config) { config.set(6, "./CALLERS.DAT"); },
       {},
       1,
       "Error Opening ./CALLERS.DAT file for Output ...... Aborting!"},
      {"a bulletin path naming the configuration file",
       [](const RunDirectory&, ExampleConfig& config) { config.set(4, "KELDARAN.CFG"); },
       {},
       1,
       "Error Opening KELDARAN.CFG file for Output ...... Aborting!"},
      {"a user file that cannot be read (a process's own memory)",
       [](const RunDirectory&, ExampleConfig& config) { config.set(3, "/proc/self/mem"); },
       {},
       1,
       "Error Reading /proc/self/mem file ...... Aborting!"},
      {"an empty user file: refused, the old bulletins kept",
       [](const RunDirectory& board, ExampleConfig&) { board.write("CALLERS.DAT", ""); },
       {},
       1,
       "Refusing CALLERS.DAT file ...... Aborting!"},
      {"a directory as the user file",
       [](const RunDirectory& board, ExampleConfig&) {
         fs::remove(board.at("CALLERS.DAT"));
         fs::create_directory(board.at("CALLERS.DAT"));
       },
       {},
       1,
       "Error Opening CALLERS.DAT file for Input ...... Aborting!"},
      {"a bulletin that cannot be written (a full disk)",
       [](const RunDirectory&, ExampleConfig& config) { config.set(5, "/dev/full"); },
       {},
       1,
       "Error Writing /dev/full file ...... Aborting!"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    RunDirectory board;
    ExampleConfig config;
    board.write("KELDARAN.CFG", config.text());
    ASSERT_TRUE(make_user_file(board, "CALLERS.DAT",
                               "Alice Archer|10|25\nBob Baker|10|0\nErin Ellsworth|10|5\n"));
    write_old_bulletins(board);
    test_case.prepare(board, config);
    if (fs::exists(board.at("KELDARAN.CFG"))) board.write("KELDARAN.CFG", config.text());
    const std::vector<std::string> entries_before = board.entries();
    const std::string user_file_before =
        fs::is_regular_file(board.at("CALLERS.DAT")) ? board.read("CALLERS.DAT") : "";

    RunResult result = run_built_keldaran(board, test_case.arguments);
    EXPECT_EQ(result.status, test_case.status) << result.output << result.errors;
    EXPECT_NE(result.output.find(test_case.message), std::string::npos) << result.output;
    EXPECT_EQ(board.entries(), entries_before) << "files appeared or went";
    if (fs::is_regular_file(board.at("CALLERS.DAT"))) {
      EXPECT_EQ(board.read("CALLERS.DAT"), user_file_before);
    }
    for (int i = 0; i < 3; i++) {
      const std::string bulletin = board.read(BULLETINS[i]);
      bool old = bulletin == OLD_BULLETINS[i];
      // A success replaces every wanted bulletin; NONE ones stay as they were.
      bool wanted = test_case.status == 0 && strstr(test_case.what, "NONE") == nullptr;
      EXPECT_EQ(old, !wanted) << BULLETINS[i] << ": " << bulletin.substr(0, 60);
    }
  }
}

// The UTF-8 copy of the manual, for reading on Linux, must say what the
// code page 437 one says, with LF line ends.
TEST(ManualFormat, Utf8CopyHoldsTheSameText) {
  // Through the program's own table, the one its console writes with: the
  // copy, made by hand, holds it to the glyphs a PC shows. Line by line: the
  // PC shows a line feed byte as a glyph of its own.
  std::string expected;
  for (const std::string& line : manual_lines()) expected += cp437_text_to_utf8(line) + "\n";
  const std::string utf8 = read_source(MANUAL_UTF8);
  ASSERT_FALSE(utf8.empty()) << MANUAL_UTF8;
  EXPECT_EQ(utf8, expected);
}

TEST(ManPage, LintsCleanWithMandoc) {
  if (!command_works("command -v mandoc")) GTEST_SKIP() << "mandoc is not installed";
  RunDirectory dir;
  RunOptions options;
  options.program = "mandoc";
  options.arguments = {"-Tlint", "-W", "all", SOURCE_DIR + "/" + MAN_PAGE};
  RunResult lint = run_program(dir, options);
  EXPECT_EQ(lint.status, 0) << lint.output << lint.errors;
  EXPECT_EQ(lint.output, "");
  EXPECT_EQ(lint.errors, "");
  const std::string page = read_source(MAN_PAGE);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES", "DIAGNOSTICS", "SEE ALSO"}) {
    EXPECT_NE(page.find(std::string("\n.Sh ") + section + "\n"), std::string::npos) << section;
  }
}

// The man page's nightly examples put the shipped files where they work
// together: the script where the cron line calls it, the units where
// systemd reads them; and what each runs is keldaran -q.
TEST(ManPage, NightlyExamplesUseTheShippedFiles) {
  const std::string page = read_source(MAN_PAGE);
  for (const char* file : NIGHTLY_FILES) {
    EXPECT_NE(page.find(file), std::string::npos) << file << " is not in the man page";
  }
  EXPECT_NE(page.find("\ninstall -m 755 keldaran-nightly.sh /usr/local/bin/keldaran-nightly\n"),
            std::string::npos);
  EXPECT_NE(page.find("\ncp keldaran.cron /etc/cron.d/keldaran\n"), std::string::npos);
  EXPECT_NE(
      page.find("\ncp keldaran-nightly.service keldaran-nightly.timer /etc/systemd/system/\n"),
      std::string::npos);
  const std::string cron = read_source("examples/nightly/keldaran.cron");
  EXPECT_NE(cron.find("\n30 4 * * * bbs /usr/local/bin/keldaran-nightly /bbs\n"), std::string::npos)
      << cron;
  EXPECT_NE(page.find("\ncp keldaran.logrotate /etc/logrotate.d/keldaran\n"), std::string::npos);
  // No configuration name: the default one is found in any case of letters.
  EXPECT_NE(read_source("examples/nightly/keldaran-nightly.sh").find("$(keldaran -q 2>&1)"),
            std::string::npos);
  EXPECT_NE(read_source("examples/nightly/keldaran-nightly.service")
                .find("\nExecStart=/usr/bin/keldaran -q\n"),
            std::string::npos);
  EXPECT_NE(read_source("examples/nightly/keldaran.logrotate").find("\n/bbs/logs/keldaran.log {\n"),
            std::string::npos);
  EXPECT_NE(
      read_source("examples/nightly/keldaran-nightly.timer").find("\nWantedBy=timers.target\n"),
      std::string::npos);
}

}  // namespace
}  // namespace run_harness
