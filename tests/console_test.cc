// What the sysop sees: the built program run in an 80 x 25 pseudo-terminal
// and its screen read back through libvterm, and the same program with its
// output on a pipe, as when a board's nightly batch logs it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "testing/boards.h"
#include "testing/emulated_terminal.h"

namespace run_harness {
namespace {

// The PC colours the console uses, as a terminal stores them.
constexpr int PALETTE_BRIGHT_RED = 9;      // PC 12, light red
constexpr int PALETTE_BRIGHT_YELLOW = 11;  // PC 14, yellow
constexpr int PALETTE_BRIGHT_WHITE = 15;   // PC 15, white

// The banner's rows as the console draws them, one code page 437 text of
// 30 columns each from column 25.
const char* const kBannerRows[8] = {
    "\xD6\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB7",
    "\xBA          Keldaran!         \xBA",
    "\xBA         Courtesy of        \xBA",
    "\xBA    The Keldaran Project    \xBA",
    "\xBA    Keldaran Support BBS    \xBA",
    "\xBA         Springfield        \xBA",
    "\xBA       (555) 010-0142       \xBA",
    "\xD3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xBD",
};

const char kBlanks24[] = "                        ";

// The board of these runs: nobody is excluded (the keys are 999, which no
// test user has), no bulletin is wanted, no header or trailer, and every
// colour pair is 1 and 37 on the blue frame.
TestConfig quiet_config() {
  TestConfig config;
  config.user_file = "users.dat";
  config.ansi_path = config.ascii_path = config.rip_path = "NONE";
  config.exclusion_keys.fill(999);
  config.colours[0] = 40;
  config.colours[1] = 44;
  for (int pair = 2; pair < 30; pair += 2) {
    config.colours[pair] = 1;
    config.colours[pair + 1] = 37;
  }
  config.header_text = config.trailer_text = "NONE";
  return config;
}

// quiet_config() with these paths, as its file.
std::string config_text(const std::string& user_file, const std::string& ansi_path,
                        const std::string& ascii_path, const std::string& rip_path) {
  TestConfig config = quiet_config();
  config.user_file = user_file;
  config.ansi_path = ansi_path;
  config.ascii_path = ascii_path;
  config.rip_path = rip_path;
  return config.text();
}

// A user file of |count| donators, all alike.
void write_users(const RunDirectory& dir, long count) {
  if (count == 0) {
    dir.write("users.dat", "");
  } else {
    make_user_file(dir, "users.dat", "Pat Caller|1|5\n", static_cast<int>(count));
  }
}

// The configuration "board.cfg" (or |config_name|) of quiet_config(), with
// |users| records in its user file.
void write_quiet_board(const RunDirectory& dir, long users,
                       const std::string& config_name = "board.cfg") {
  write_users(dir, users);
  dir.write(config_name, quiet_config().text());
}

// A run on the pseudo-terminal, with |environment| changed as RunOptions
// says.
RunResult run_on_terminal(const RunDirectory& dir, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {}) {
  RunOptions options;
  options.arguments = arguments;
  options.pseudo_terminal = true;
  options.environment = environment;
  options.timeout_ms = 30000;
  return run_program(dir, options);
}

// The sysop's terminal after |bytes|.
struct Screen : EmulatedTerminal {
  explicit Screen(const std::string& bytes) : EmulatedTerminal(TERMINAL_ROWS, TERMINAL_COLUMNS) {
    write(bytes);
  }
};

// Checks that every cell of |row| from |column| for |length| cells has the
// foreground |palette| and the blink |blinking|.
void expect_colour(const EmulatedTerminal& screen, int row, int column, int length, int palette,
                   bool blinking) {
  for (int at = column; at < column + length; at++) {
    EXPECT_EQ(screen.foreground_index(row, at), palette) << "column " << at << " row " << row;
    EXPECT_EQ(screen.blink(row, at), blinking) << "column " << at << " row " << row;
  }
}

// The number of BEL bytes in |bytes|.
int count_bells(const std::string& bytes) {
  int bells = 0;
  for (char byte : bytes) bells += byte == '\a';
  return bells;
}

// Every select-graphic-rendition sequence ("ESC [ ... m") in |bytes|, in
// order.
std::vector<std::string> sgr_sequences(const std::string& bytes) {
  std::vector<std::string> found;
  for (size_t at = bytes.find("\033["); at != std::string::npos; at = bytes.find("\033[", at + 1)) {
    size_t end = at + 2;
    // Parameter bytes, then the final byte that names the sequence.
    while (end < bytes.size() &&
           (isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      end++;
    }
    if (end < bytes.size() && bytes[end] == 'm') found.push_back(bytes.substr(at, end - at + 1));
  }
  return found;
}

// A terminal run's output cut where the console ends it, with the line end
// after its last reset (|reset|; "" for a console without colour): the
// console's own bytes, and after them the lines for the sysop, which
// standard error writes below the screen (the terminal's CR LF made LF).
struct TerminalOutput {
  std::string console;
  std::string messages;
};

TerminalOutput split_at_reset(const std::string& output, const std::string& reset = "\033[0m") {
  size_t end = reset.empty() ? output.rfind("\033[") : output.rfind(reset);
  if (end == std::string::npos) return {output, ""};
  end = output.find('\n', end);
  if (end == std::string::npos) return {output, ""};
  end++;
  std::string lines;
  for (char c : output.substr(end)) {
    if (c != '\r') lines += c;
  }
  return {output.substr(0, end), lines};
}

TEST(ConsoleTest, BannerStandsOnRowsOneToEightFromColumn25InLightRed) {
  RunDirectory dir;
  write_quiet_board(dir, 1);
  RunResult run = run_on_terminal(dir, {"board.cfg"});
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.status, 0);
  Screen screen(run.output);
  for (int row = 1; row <= 8; row++) {
    SCOPED_TRACE("banner row " + std::to_string(row));
    EXPECT_EQ(screen.row_text(row), kBlanks24 + utf8_from_cp437(kBannerRows[row - 1]));
    expect_colour(screen, row, 25, 30, PALETTE_BRIGHT_RED, false);
  }
  EXPECT_EQ(screen.row_text(9), "");
  EXPECT_EQ(screen.row_text(10), "");
}

TEST(ConsoleTest, UsageScreenWhenNoArgumentAndNoDefaultConfig) {
  RunDirectory dir;
  RunResult run = run_on_terminal(dir, {});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(count_bells(run.output), 4);
  TerminalOutput output = split_at_reset(run.output);
  // Below the screen, once it is reset: why, and how the program is called.
  EXPECT_EQ(output.messages,
            "keldaran: cannot open the configuration file \"KELDARAN.CFG\" "
            "(relative to " +
                dir.work() +
                "): No such file or directory\n"
                "Usage: keldaran [OPTION]... [--] [CONFIG]; keldaran --help shows "
                "the options\n");
  Screen screen(output.console);

  // The banner stays above the usage screen.
  for (int row = 1; row <= 8; row++) {
    EXPECT_EQ(screen.row_text(row), kBlanks24 + utf8_from_cp437(kBannerRows[row - 1]))
        << "row " << row;
  }
  EXPECT_EQ(screen.row_text(9), "");
  EXPECT_EQ(screen.row_text(10), "");

  const std::string message = "Cannot Open Config File Keldaran.cfg!";
  EXPECT_EQ(screen.row_text(11), message);
  expect_colour(screen, 11, 1, static_cast<int>(message.size()), PALETTE_BRIGHT_YELLOW, true);

  EXPECT_EQ(screen.row_text(12), "");

  const std::string usage = "Usage:   Keldaran <config.name>";
  EXPECT_EQ(screen.row_text(13), usage);
  expect_colour(screen, 13, 1, static_cast<int>(usage.size()), PALETTE_BRIGHT_RED, false);

  EXPECT_EQ(screen.row_text(14), std::string(25, ' ') + "^");
  expect_colour(screen, 14, 26, 1, PALETTE_BRIGHT_YELLOW, false);

  const std::string name = "Name Of Configuration File";
  EXPECT_EQ(screen.row_text(15), std::string(25, ' ') + name);
  expect_colour(screen, 15, 26, static_cast<int>(name.size()), PALETTE_BRIGHT_YELLOW, false);

  EXPECT_EQ(screen.row_text(16), "");

  const std::string details = "   PLEASE SEE KELDARAN.DOC FOR MORE DETAILS!";
  EXPECT_EQ(screen.row_text(17), details);
  expect_colour(screen, 17, 4, static_cast<int>(details.size()) - 3, PALETTE_BRIGHT_WHITE, false);

  for (int row = 18; row <= TERMINAL_ROWS; row++)
    EXPECT_EQ(screen.row_text(row), "") << "row " << row;
}

TEST(ConsoleTest, DefaultConfigIsFoundInAnyLetterCase) {
  for (const char* name : {"KELDARAN.CFG", "keldaran.cfg", "Keldaran.Cfg"}) {
    SCOPED_TRACE(name);
    RunDirectory dir;
    write_quiet_board(dir, 2, name);
    RunResult run = run_on_terminal(dir, {});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_bells(run.output), 0);
    TerminalOutput output = split_at_reset(run.output);
    Screen screen(output.console);
    EXPECT_EQ(screen.row_text(11), "");
    EXPECT_EQ(screen.row_text(13), progress_row(2));
    EXPECT_EQ(screen.row_text(15), "");
    EXPECT_EQ(output.messages,
              "keldaran: 2 users read, 2 donators listed, 0 excluded; no "
              "bulletin is wanted (all three are NONE)\n");
  }
}

struct OpenFailureCase {
  const char* what;
  // The one argument on the command line: the configuration to use.
  std::string argument;
  // When set, written as "board.cfg" with these paths.
  bool write_config;
  std::string user_file, ansi_path, ascii_path, rip_path;
  // A default configuration in the directory that must not be used.
  bool write_default_config;
  std::string path_shown;
  const char* kind_word;
  int column;
  // The start of the line below the screen that says why.
  std::string explanation;
};

std::vector<OpenFailureCase> open_failure_cases() {
  // Column = 40 - (path + kind word + 41) / 2, at least 1.
  const std::string long_name = std::string(56, 'c') + ".cfg";
  return {
      {"missing named configuration", "missing.cfg", false, "", "", "", "", false, "missing.cfg",
       "Input", 12, "keldaran: cannot open the configuration file \"missing.cfg\""},
      {"named configuration missing, default one present", "missing.cfg", false, "", "", "", "",
       true, "missing.cfg", "Input", 12,
       "keldaran: cannot open the configuration file \"missing.cfg\""},
      {"missing user file", "board.cfg", true, "no_such_users.dat", "NONE", "NONE", "NONE", false,
       "no_such_users.dat", "Input", 9,
       "keldaran: board.cfg:4: cannot open the user file \"no_such_users.dat\""},
      {"ANSI bulletin in a missing directory", "board.cfg", true, "users.dat", "nodir/DONORS.ANS",
       "NONE", "NONE", false, "nodir/DONORS.ANS", "Output", 9,
       "keldaran: board.cfg:5: cannot open the ANSI bulletin \"nodir/DONORS.ANS\""},
      {"RIP bulletin in a missing directory", "board.cfg", true, "users.dat", "NONE", "NONE",
       "gone/D.RIP", false, "gone/D.RIP", "Output", 12,
       "keldaran: board.cfg:7: cannot open the RIP bulletin \"gone/D.RIP\""},
      {"empty ANSI path", "board.cfg", true, "users.dat", "", "NONE", "NONE", false, "", "Output",
       17, "keldaran: board.cfg:5: cannot open the ANSI bulletin \"\""},
      {"message of 77 characters", std::string(27, 'a') + ".cfg", false, "", "", "", "", false,
       std::string(27, 'a') + ".cfg", "Input", 2, "keldaran: cannot open the configuration file"},
      {"message of 79 characters", std::string(29, 'b') + ".cfg", false, "", "", "", "", false,
       std::string(29, 'b') + ".cfg", "Input", 1, "keldaran: cannot open the configuration file"},
      {"message of 106 characters wraps", long_name, false, "", "", "", "", false, long_name,
       "Input", 1, "keldaran: cannot open the configuration file \"" + long_name + "\""},
  };
}

TEST(ConsoleTest, OpenFailureLineIsCentredOnRow11) {
  for (const OpenFailureCase& failure : open_failure_cases()) {
    SCOPED_TRACE(failure.what);
    RunDirectory dir;
    write_users(dir, 1);
    if (failure.write_config) {
      dir.write("board.cfg", config_text(failure.user_file, failure.ansi_path, failure.ascii_path,
                                         failure.rip_path));
    }
    if (failure.write_default_config) {
      dir.write("KELDARAN.CFG", config_text("users.dat", "NONE", "NONE", "NONE"));
    }
    RunResult run = run_on_terminal(dir, {failure.argument});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_bells(run.output), 2);
    TerminalOutput output = split_at_reset(run.output);
    EXPECT_EQ(output.messages.rfind(failure.explanation, 0), 0u) << output.messages;
    Screen screen(output.console);

    const std::string message = "Error Opening " + failure.path_shown + " file for " +
                                failure.kind_word + " ...... Aborting!";
    std::string line = std::string(failure.column - 1, ' ') + message;
    std::string first_row = line.substr(0, TERMINAL_COLUMNS);
    std::string second_row = line.size() > TERMINAL_COLUMNS ? line.substr(TERMINAL_COLUMNS) : "";
    // The screen's rows are read with their trailing blanks removed.
    first_row.resize(first_row.find_last_not_of(' ') + 1);
    EXPECT_EQ(screen.row_text(10), "");
    EXPECT_EQ(screen.row_text(11), first_row);
    EXPECT_EQ(screen.row_text(12), second_row);
    EXPECT_EQ(screen.row_text(13), "");
    expect_colour(screen, 11, failure.column,
                  static_cast<int>(first_row.size()) - failure.column + 1, PALETTE_BRIGHT_RED,
                  false);
    expect_colour(screen, 12, 1, static_cast<int>(second_row.size()), PALETTE_BRIGHT_RED, false);
  }
}

// The failure lines that come after the scan (a bulletin that cannot be
// written, a user file that cannot be read) are light red like every other,
// though the progress line before them is yellow.
TEST(ConsoleTest, FailureLinesAfterTheScanAreLightRed) {
  struct Case {
    const char* what;
    std::string user_file, ascii_path, message;
  } cases[] = {
      {"a full disk", "users.dat", "/dev/full", "Error Writing /dev/full file ...... Aborting!"},
      {"an unreadable user file", "/proc/self/mem", "NONE",
       "Error Reading /proc/self/mem file ...... Aborting!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    write_users(dir, 3);
    dir.write("board.cfg", config_text(c.user_file, "NONE", c.ascii_path, "NONE"));
    RunResult run = run_on_terminal(dir, {"board.cfg"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    Screen screen(run.output);
    int column = 40 - static_cast<int>(c.message.size()) / 2;
    EXPECT_EQ(screen.row_text(11), std::string(column - 1, ' ') + c.message);
    expect_colour(screen, 11, column, static_cast<int>(c.message.size()), PALETTE_BRIGHT_RED,
                  false);
  }
}

// With standard error on the terminal too, the reason of a failure after
// the scan (longer than a row) comes below the progress line, never over
// it.
TEST(ConsoleTest, AFailedWriteAfterTheScanLeavesTheProgressRowIntact) {
  RunDirectory dir;
  write_users(dir, 3);
  dir.write("board.cfg", config_text("users.dat", "NONE", "/dev/full", "NONE"));
  RunResult run = run_on_terminal(dir, {"board.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  Screen screen(run.output);
  EXPECT_EQ(screen.row_text(11),
            std::string(17, ' ') + "Error Writing /dev/full file ...... Aborting!");
  EXPECT_EQ(screen.row_text(13), progress_row(3));
  EXPECT_EQ(screen.row_text(14),
            "keldaran: board.cfg:6: cannot write the ASCII bulletin \"/dev/full\": No space lef");
  EXPECT_EQ(screen.row_text(15), "t on device");
}

TEST(ConsoleTest, ProgressLineEndsOnTheLastRecordNumber) {
  for (long records : {0L, 1L, 4999L}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    RunDirectory dir;
    write_quiet_board(dir, records);
    // An empty user file is published only when forced.
    RunResult run =
        run_on_terminal(dir, records == 0 ? std::vector<std::string>{"--force", "board.cfg"}
                                          : std::vector<std::string>{"board.cfg"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    Screen screen(split_at_reset(run.output).console);
    std::string expected = progress_row(records);
    EXPECT_EQ(screen.row_text(13), expected);
    // "Checking User " and the number's text in yellow, not blinking.
    expect_colour(screen, 13, 5, static_cast<int>(expected.size()) - 4, PALETTE_BRIGHT_YELLOW,
                  false);
    for (int row = 9; row <= 12; row++) EXPECT_EQ(screen.row_text(row), "") << "row " << row;
    EXPECT_EQ(screen.row_text(14), "");
  }
}

struct EndOfRunCase {
  const char* what;
  std::vector<std::string> arguments;
  bool write_board;
  int next_row;  // the row after the last one written
};

TEST(ConsoleTest, RunLeavesDefaultColoursAndCursorOnAFreshLine) {
  const EndOfRunCase cases[] = {
      {"successful run", {"board.cfg"}, true, 14},
      {"usage screen", {}, false, 18},
      {"open failure", {"missing.cfg"}, false, 12},
      {"a failed write after the scan: below the progress line", {"full.cfg"}, true, 14},
  };
  for (const EndOfRunCase& end : cases) {
    SCOPED_TRACE(end.what);
    RunDirectory dir;
    if (end.write_board) write_quiet_board(dir, 3);
    dir.write("full.cfg", config_text("users.dat", "NONE", "/dev/full", "NONE"));
    RunResult run = run_on_terminal(dir, end.arguments);
    ASSERT_FALSE(run.timed_out);
    std::vector<std::string> sgrs = sgr_sequences(run.output);
    std::string sgr = sgrs.empty() ? "" : sgrs.back();
    EXPECT_TRUE(sgr == "\033[0m" || sgr == "\033[m") << "last SGR sent: " << sgr.substr(1);
    // The console's reset leaves the cursor on the row after its last one.
    TerminalOutput output = split_at_reset(run.output);
    Screen console(output.console);
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.cursor_row(), end.next_row);
    EXPECT_EQ(console.row_text(end.next_row), "");
    EXPECT_NE(console.row_text(end.next_row - 1), "");

    // The messages follow there and end their last line.
    EXPECT_NE(output.messages, "");
    Screen screen(run.output);
    EXPECT_EQ(screen.pen_foreground_index(), PALETTE_DEFAULT);
    EXPECT_FALSE(screen.pen_blink());
    EXPECT_EQ(screen.cursor_column(), 1);
    int prompt_row = screen.cursor_row();
    EXPECT_GT(prompt_row, end.next_row);
    EXPECT_EQ(screen.row_text(prompt_row), "");

    // The shell's prompt comes out plain, at the start of the next row.
    screen.write("$ ");
    EXPECT_EQ(screen.row_text(prompt_row), "$");
    EXPECT_EQ(screen.foreground_index(prompt_row, 1), PALETTE_DEFAULT);
    EXPECT_FALSE(screen.blink(prompt_row, 1));
  }
}

std::string banner_log_lines() {
  std::string lines;
  for (const char* row : kBannerRows) lines += kBlanks24 + utf8_from_cp437(row) + "\n";
  return lines;
}

TEST(ConsoleTest, PipeGetsTheFinalScreenAsPlainLines) {
  RunDirectory dir;
  write_quiet_board(dir, 3);
  RunResult run = run_built_keldaran(dir, {"board.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find('\033'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  EXPECT_EQ(run.output, banner_log_lines() +
                            "\n"
                            "\n"
                            "\n"
                            "\n"
                            "    Checking User 3 to find the best type of users!!!!\n");
}

TEST(ConsoleTest, PipeGetsTheUsageScreenWithoutBells) {
  RunDirectory dir;
  RunResult run = run_built_keldaran(dir, {});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.find('\033'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  EXPECT_EQ(run.output, banner_log_lines() +
                            "\n"
                            "\n"
                            "Cannot Open Config File Keldaran.cfg!\n"
                            "\n"
                            "Usage:   Keldaran <config.name>\n"
                            "                         ^\n"
                            "                         Name Of Configuration File\n"
                            "\n"
                            "   PLEASE SEE KELDARAN.DOC FOR MORE DETAILS!\n");
}

TEST(ConsoleTest, PipeGetsTheOpenFailureLineWithoutBells) {
  RunDirectory dir;
  RunResult run = run_built_keldaran(dir, {"missing.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.find('\033'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  EXPECT_EQ(run.output,
            banner_log_lines() +
                "\n"
                "\n"
                "           Error Opening missing.cfg file for Input ...... Aborting!\n");
}

TEST(ConsoleTest, NoColorDrawsTheSameScreenWithoutColour) {
  RunDirectory dir;
  struct Case {
    const char* what;
    std::string no_color;
    bool coloured;
  };
  const Case cases[] = {
      {"NO_COLOR=1: no colour", "NO_COLOR=1", false},
      {"NO_COLOR set but empty: colour as usual", "NO_COLOR=", true},
  };
  RunResult plain = run_on_terminal(dir, {});
  Screen expected(plain.output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The usage screen: every colour the console uses, blink included.
    RunResult run = run_on_terminal(dir, {}, {c.no_color});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_bells(run.output), 4);
    Screen screen(run.output);
    for (int row = 1; row <= 17; row++) {
      EXPECT_EQ(screen.row_text(row), expected.row_text(row)) << "row " << row;
    }
    if (c.coloured) {
      EXPECT_EQ(screen.foreground_index(11, 1), PALETTE_BRIGHT_YELLOW);
      EXPECT_TRUE(screen.blink(11, 1));
      continue;
    }
    EXPECT_EQ(sgr_sequences(run.output), std::vector<std::string>{});
    for (int row = 1; row <= 17; row++) {
      expect_colour(screen, row, 1, TERMINAL_COLUMNS, PALETTE_DEFAULT, false);
    }
    // The lines for the sysop still follow the screen.
    EXPECT_NE(screen.row_text(18).find("keldaran: cannot open the configuration file"),
              std::string::npos);
  }
}

TEST(ConsoleTest, DumbNoOrNarrowTerminalGetsTheLogForm) {
  RunDirectory dir;
  // The last: a terminal of 79 columns, which would wrap the screen's rows.
  for (const char* term : {"TERM=dumb", "TERM=", "TERM", "COLUMNS=79"}) {
    SCOPED_TRACE(term);
    write_quiet_board(dir, 3);
    RunOptions options;
    options.arguments = {"board.cfg"};
    options.pseudo_terminal = true;
    if (strcmp(term, "COLUMNS=79") == 0) {
      options.wrapper = {"sh", "-c", "stty cols 79 && exec \"$@\"", "narrow"};
    } else {
      options.environment = {term};
    }
    RunResult run = run_program(dir, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find('\033'), std::string::npos);
    std::string lines;
    for (char c : run.output) {
      if (c != '\r') lines += c;
    }
    EXPECT_EQ(lines, banner_log_lines() +
                         "\n\n\n\n"
                         "    Checking User 3 to find the best type of users!!!!\n"
                         "keldaran: 3 users read, 3 donators listed, 0 excluded; no bulletin is "
                         "wanted (all three are NONE)\n");
  }
}

// -q draws nothing: in a log and on a terminal alike, only the lines for
// the sysop, and a failure's line as the screen would show it (its bells
// and colours left out) above its reason.
TEST(ConsoleTest, QuietRunsWriteOnlyTheLinesThatMatter) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool terminal;
    int status;
    std::string output;  // standard output (on a terminal: everything, CR dropped)
    std::string errors;  // standard error, apart from a terminal
  };
  const std::string summary =
      "keldaran: 3 users read, 3 donators listed, 0 excluded; no bulletin is wanted (all three "
      "are NONE)\n";
  const std::string failure =
      std::string(11, ' ') + "Error Opening missing.cfg file for Input ...... Aborting!\n";
  const std::string reason =
      "keldaran: cannot open the configuration file \"missing.cfg\" (relative to {work}): No "
      "such file or directory\n";
  const std::string warning =
      "keldaran: warned.cfg:48: value 46 (colour 29: footer text, foreground) 38 is not a "
      "foreground (30 to 37)\n";
  const Case cases[] = {
      {"in a log", {"-q", "board.cfg"}, false, 0, "", summary},
      {"in a log, with a warning", {"warned.cfg", "--quiet"}, false, 0, "", warning + summary},
      {"in a log, a failure", {"-q", "missing.cfg"}, false, 1, failure, reason},
      {"on a terminal", {"-q", "board.cfg"}, true, 0, summary, ""},
      {"on a terminal, a failure", {"-q", "missing.cfg"}, true, 1, failure + reason, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    write_quiet_board(dir, 3);
    TestConfig warned = quiet_config();
    warned.colours[29] = 38;
    dir.write("warned.cfg", warned.text());
    RunOptions options;
    options.arguments = c.arguments;
    options.pseudo_terminal = c.terminal;
    RunResult run = run_program(dir, options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status);
    std::string output;
    for (char byte : run.output) {
      if (byte != '\r') output += byte;
    }
    EXPECT_EQ(output, with_work(c.output, dir.work()));
    EXPECT_EQ(run.errors, with_work(c.errors, dir.work()));
  }
}

// The row of |screen| whose text starts with |start|; 0 when none does.
int row_starting_with(const EmulatedTerminal& screen, const std::string& start) {
  for (int row = 1; row <= TERMINAL_ROWS; row++) {
    if (screen.row_text(row).rfind(start, 0) == 0) return row;
  }
  return 0;
}

TEST(ConsoleTest, CheckDrawsTheColourSchemeOnlyOnAColourTerminal) {
  RunDirectory dir;
  write_quiet_board(dir, 1);
  // The pairs are 1 and 37 on the frame background 44, blue.
  RunResult run = run_on_terminal(dir, {"--check", "board.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  Screen screen(run.output);
  const int palette_black = 0, palette_blue = 4, palette_white = 7;
  struct Swatch {
    std::string row_start;
    int background;
    int foreground;
  };
  const Swatch swatches[] = {
      {"  margin background", palette_black, PALETTE_DEFAULT},
      {"  frame background", palette_blue, PALETTE_DEFAULT},
      {"  title text", palette_blue, palette_white},
  };
  for (const Swatch& swatch : swatches) {
    SCOPED_TRACE(swatch.row_start);
    int row = row_starting_with(screen, swatch.row_start);
    ASSERT_NE(row, 0) << run.output;
    // The swatch stands after the RIP palette's name, from column 72.
    EXPECT_EQ(screen.background_index(row, 70), PALETTE_DEFAULT);
    EXPECT_EQ(screen.background_index(row, 73), swatch.background);
    EXPECT_EQ(screen.foreground_index(row, 73), swatch.foreground);
  }
  EXPECT_NE(row_starting_with(screen, "no warnings"), 0);

  for (const char* no_colour : {"NO_COLOR=1", "TERM=dumb"}) {
    SCOPED_TRACE(no_colour);
    RunResult plain = run_on_terminal(dir, {"--check", "board.cfg"}, {no_colour});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.output.find('\033'), std::string::npos);
  }
  RunResult piped = run_built_keldaran(dir, {"--check", "board.cfg"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output.find('\033'), std::string::npos);
  EXPECT_NE(piped.output.find("\n  frame background                         44       1 blue\n"),
            std::string::npos)
      << piped.output;
  // And points to the commands that show the bulletins themselves.
  EXPECT_NE(piped.output.find("\n  keldaran --list "), std::string::npos) << piped.output;
  EXPECT_NE(piped.output.find("\n  keldaran --preview "), std::string::npos) << piped.output;
}

}  // namespace
}  // namespace run_harness
