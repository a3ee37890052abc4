// What the sysop sees: the built program run in an 80 x 25 pseudo-terminal
// and its screen read back through libvterm, and the same program with its
// output on a pipe, as when a board's nightly batch logs it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace {

using namespace pty_screen;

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

// Put before a banner row to make it start at column 25. The screen's rows are read with only
// their trailing blanks removed, so the leading ones must be part of the expected text.
const char kBlanks24[] = "                        ";

// The number is not padded, so the rest of the line moves right as it gains digits. Not used for a
// run over no records, whose line stops after "Checking User".
std::string progress_line(long record_number) {
  return "    Checking User " + std::to_string(record_number) +
         " to find the best type of users!!!!";
}

// A configuration of the board used in these runs: nobody is excluded (the
// keys are 999, which no test user has) and no header or trailer.
std::string config_text(const std::string& user_file, const std::string& ansi_path,
                        const std::string& ascii_path, const std::string& rip_path) {
  std::string text =
      "; Keldaran configuration for the terminal tests\n"
      "Friends Of The Board\n"
      "Callers Have Donated\n" +
      user_file + "\n" + ansi_path + "\n" + ascii_path + "\n" + rip_path +
      "\n"
      "; exclusion keys\n";
  for (int key = 0; key < 10; key++) text += "999\n";
  text +=
      "; colour scheme: margin and frame backgrounds, then fourteen pairs\n"
      "40\n"
      "44\n";
  // Two lines a pair, so 28 lines in all. The --check test relies on the 37 here and the 44 above:
  // it expects white text on a blue frame.
  for (int pair = 0; pair < 14; pair++) text += "1\n37\n";
  text +=
      "; header and trailer\n"
      "NONE\n"
      "NONE\n";
  return text;
}

// Gives a test a directory of its own, fills it with a configuration and a user file, and runs the
// program on it in a terminal or on a pipe. Tests that loop over cases call TearDown and SetUp by
// hand, so that no file of one case is there for the next; the framework's own TearDown then
// removes the last directory.
class TerminalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/keldaran_screen_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // With an error code given, remove_all reports a failure there instead of throwing, so a
    // directory that cannot be removed does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  void write_file(const std::string& name, const std::string& contents) {
    std::ofstream file(directory_ + "/" + name, std::ios::binary);
    file << contents;
    ASSERT_TRUE(file.good()) << name;
  }

  // A user file of |count| donators, all alike.
  void write_users(const std::string& name, long count) {
    // An empty user file is written directly, without a call to the tool that makes records.
    if (count == 0) {
      write_file(name, "");
      return;
    }
    // One line is enough for any count: --repeat makes the tool write it |count| times. The list
    // stays in the test's directory beside the user file.
    write_file("users.list", "Pat Caller|1|5\n");
    // The command goes through the shell without quotes, so |name| must hold no blanks or shell
    // characters.
    std::string command = std::string(MAKE_USER_FILE_BINARY) + " --repeat " +
                          std::to_string(count) + " " + directory_ + "/users.list " + directory_ +
                          "/" + name;
    ASSERT_EQ(system(command.c_str()), 0) << command;
  }

  // A board whose configuration "board.cfg" (or |config_name|) asks for no
  // bulletin, with |users| records in its user file.
  void write_quiet_board(long users, const std::string& config_name = "board.cfg") {
    // With all three paths NONE the run still reads the users and draws its progress line, but has
    // nothing to write. That suits tests which look at the screen alone.
    write_users("users.dat", users);
    write_file(config_name, config_text("users.dat", "NONE", "NONE", "NONE"));
  }

  // Tests that also set environment variables call run_in_pty themselves.
  ScreenRun run_pty(const std::vector<std::string>& arguments) {
    return run_in_pty(KELDARAN_BINARY, arguments, directory_);
  }
  ScreenRun run_pipe(const std::vector<std::string>& arguments) {
    return run_with_pipe(KELDARAN_BINARY, arguments, directory_);
  }

  // Has no slash at its end, so one is put in wherever a file name is added. The message about a
  // missing default configuration is expected to show this same path.
  std::string directory_;
};

// Checks that every cell of |row| from |column| for |length| cells has the
// foreground |palette| and the blink |blinking|.
void expect_colour(const PtyScreen& screen, int column, int row, int length, int palette,
                   bool blinking) {
  // Columns and rows count from 1. A length of 0 checks nothing, which the open failure test uses
  // when its message does not reach a second row. The checks are not fatal, so one failure lists
  // all the wrong cells.
  for (int at = column; at < column + length; at++) {
    EXPECT_EQ(screen.foreground_index(at, row), palette) << "column " << at << " row " << row;
    EXPECT_EQ(screen.blink(at, row), blinking) << "column " << at << " row " << row;
  }
}

// A terminal run's output cut where the console ends it, with the line end
// after its last reset (|reset|; "" for a console without colour): the
// console's own bytes, and after them the lines for the sysop, which
// standard error writes below the screen (the terminal's CR LF made LF).
struct TerminalOutput {
  // Keeps its carriage returns, which a screen fed with it needs to go back to column 1 at a line
  // end.
  std::string console;
  std::string messages;
};

// For example, "text ESC[0m CR LF why CR LF" gives a console part up to and including the first
// LF, and the message "why" with a plain LF. The last reset is the one that counts, so earlier
// resets within the screen do not cut it short.
TerminalOutput split_at_reset(const std::string& output, const std::string& reset = "\033[0m") {
  // Without a reset to look for, the last escape sequence of whatever kind marks the console's
  // end.
  size_t end = reset.empty() ? output.rfind("\033[") : output.rfind(reset);
  // When the mark or the line end after it is not found, all the output counts as the console's
  // and the messages are empty. A test that expects a message then fails on its comparison.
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

TEST_F(TerminalScreenTest, BannerStandsOnRowsOneToEightFromColumn25InLightRed) {
  write_quiet_board(1);
  ScreenRun run = run_pty({"board.cfg"});
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.exit_status, 0);
  // The whole output can be fed here, since the messages come below the screen and do not touch
  // rows 1 to 10.
  PtyScreen screen(run.output);
  for (int row = 1; row <= 8; row++) {
    SCOPED_TRACE("banner row " + std::to_string(row));
    // The screen gives its text as UTF-8, so the code page 437 bytes are converted before they are
    // compared.
    EXPECT_EQ(screen.row_text(row), kBlanks24 + pty_utf8_from_cp437(kBannerRows[row - 1]));
    expect_colour(screen, 25, row, 30, PALETTE_BRIGHT_RED, false);
  }
  EXPECT_EQ(screen.row_text(9), "");
  EXPECT_EQ(screen.row_text(10), "");
}

TEST_F(TerminalScreenTest, UsageScreenWhenNoArgumentAndNoDefaultConfig) {
  ScreenRun run = run_pty({});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  // Four bells for the usage screen; a failure to open a named file rings two.
  EXPECT_EQ(count_bells(run.output), 4);
  TerminalOutput output = split_at_reset(run.output);
  // Below the screen, once it is reset: why, and how the program is called.
  EXPECT_EQ(output.messages,
            "keldaran: cannot open the configuration file \"KELDARAN.CFG\" "
            "(relative to " +
                directory_ +
                "): No such file or directory\n"
                "Usage: keldaran [--check] [--] [CONFIG]; keldaran --help shows "
                "the options\n");
  // Only the console's part is drawn. The messages would otherwise begin on row 18, and the check
  // that rows 18 to 25 are empty would fail.
  PtyScreen screen(output.console);

  // The banner stays above the usage screen.
  for (int row = 1; row <= 8; row++) {
    EXPECT_EQ(screen.row_text(row), kBlanks24 + pty_utf8_from_cp437(kBannerRows[row - 1]))
        << "row " << row;
  }
  EXPECT_EQ(screen.row_text(9), "");
  EXPECT_EQ(screen.row_text(10), "");

  const std::string message = "Cannot Open Config File Keldaran.cfg!";
  EXPECT_EQ(screen.row_text(11), message);
  expect_colour(screen, 1, 11, static_cast<int>(message.size()), PALETTE_BRIGHT_YELLOW, true);

  EXPECT_EQ(screen.row_text(12), "");

  const std::string usage = "Usage:   Keldaran <config.name>";
  EXPECT_EQ(screen.row_text(13), usage);
  expect_colour(screen, 1, 13, static_cast<int>(usage.size()), PALETTE_BRIGHT_RED, false);

  // The 25 blanks put the caret in column 26, under the dot of "config.name" in the line above it.
  EXPECT_EQ(screen.row_text(14), std::string(25, ' ') + "^");
  expect_colour(screen, 26, 14, 1, PALETTE_BRIGHT_YELLOW, false);

  const std::string name = "Name Of Configuration File";
  EXPECT_EQ(screen.row_text(15), std::string(25, ' ') + name);
  expect_colour(screen, 26, 15, static_cast<int>(name.size()), PALETTE_BRIGHT_YELLOW, false);

  EXPECT_EQ(screen.row_text(16), "");

  const std::string details = "   PLEASE SEE KELDARAN.DOC FOR MORE DETAILS!";
  EXPECT_EQ(screen.row_text(17), details);
  // The text begins with three blanks, so the colour is checked from column 4 and for three cells
  // fewer than the string's length.
  expect_colour(screen, 4, 17, static_cast<int>(details.size()) - 3, PALETTE_BRIGHT_WHITE, false);

  for (int row = 18; row <= PTY_ROWS; row++) EXPECT_EQ(screen.row_text(row), "") << "row " << row;
}

TEST_F(TerminalScreenTest, DefaultConfigIsFoundInAnyLetterCase) {
  for (const char* name : {"KELDARAN.CFG", "keldaran.cfg", "Keldaran.Cfg"}) {
    SCOPED_TRACE(name);
    // A fresh directory for each spelling, so that the program can only find the one under test.
    TearDown();
    SetUp();
    write_quiet_board(2, name);
    ScreenRun run = run_pty({});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    // No bell and an empty row 11 show that neither the usage screen nor a failure line was drawn.
    EXPECT_EQ(count_bells(run.output), 0);
    TerminalOutput output = split_at_reset(run.output);
    PtyScreen screen(output.console);
    EXPECT_EQ(screen.row_text(11), "");
    EXPECT_EQ(screen.row_text(13), progress_line(2));
    EXPECT_EQ(screen.row_text(15), "");
    EXPECT_EQ(output.messages,
              "keldaran: 2 users read, 2 donators listed, 0 excluded; no "
              "bulletin is wanted (all three are NONE)\n");
  }
}

// One way for a file to fail to open, with what the screen and the line below it must say. The
// test builds the expected row from |path_shown|, |kind_word| and |column|, so these three must
// agree with the formula given with the cases.
struct OpenFailureCase {
  const char* what;
  // The one argument on the command line: the configuration to use.
  std::string argument;
  // When set, written as "board.cfg" with these paths.
  bool write_config;
  // Read only when |write_config| is set; otherwise left empty.
  std::string user_file, ansi_path, ascii_path, rip_path;
  // A default configuration in the directory that must not be used.
  bool write_default_config;
  // The path as it stands in the message. Its length counts in the centring.
  std::string path_shown;
  const char* kind_word;
  // Where the message starts, counted from 1.
  int column;
  // The start of the line below the screen that says why.
  std::string explanation;
};

std::vector<OpenFailureCase> open_failure_cases() {
  // Column = 40 - (path + kind word + 41) / 2, at least 1.
  const std::string long_name = std::string(56, 'c') + ".cfg";
  // The 41 are the fixed parts: "Error Opening " has 14 characters, " file for " 10 and " ......
  // Aborting!" 17. For "missing.cfg" and "Input" that makes 11 + 5 + 41 = 57, and 40 - 57 / 2 = 12
  // with the half rounded down. The names of 31 and 33 characters give columns 2 and 1, the last
  // ones before the lower limit takes effect.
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

TEST_F(TerminalScreenTest, OpenFailureLineIsCentredOnRow11) {
  for (const OpenFailureCase& failure : open_failure_cases()) {
    SCOPED_TRACE(failure.what);
    TearDown();
    SetUp();
    // The user file is there in all cases, so that a run fails on the file its case is about and
    // not on this one.
    write_users("users.dat", 1);
    if (failure.write_config) {
      write_file("board.cfg", config_text(failure.user_file, failure.ansi_path, failure.ascii_path,
                                          failure.rip_path));
    }
    // This configuration would work, so a program that fell back on it would end with status 0 and
    // fail the test.
    if (failure.write_default_config) {
      write_file("KELDARAN.CFG", config_text("users.dat", "NONE", "NONE", "NONE"));
    }
    ScreenRun run = run_pty({failure.argument});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(count_bells(run.output), 2);
    TerminalOutput output = split_at_reset(run.output);
    // Only the start is compared; what follows, such as the system's reason, is left open.
    EXPECT_EQ(output.messages.rfind(failure.explanation, 0), 0u) << output.messages;
    PtyScreen screen(output.console);

    const std::string message = "Error Opening " + failure.path_shown + " file for " +
                                failure.kind_word + " ...... Aborting!";
    std::string line = std::string(failure.column - 1, ' ') + message;
    std::string first_row = line.substr(0, PTY_COLUMNS);
    std::string second_row = line.size() > PTY_COLUMNS ? line.substr(PTY_COLUMNS) : "";
    // The screen's rows are read with their trailing blanks removed.
    first_row.resize(first_row.find_last_not_of(' ') + 1);
    EXPECT_EQ(screen.row_text(10), "");
    EXPECT_EQ(screen.row_text(11), first_row);
    EXPECT_EQ(screen.row_text(12), second_row);
    EXPECT_EQ(screen.row_text(13), "");
    // The length leaves out the blanks before the message: in column 12 a row of 68 characters
    // gives 68 - 12 + 1 = 57 cells, the whole message.
    expect_colour(screen, failure.column, 11,
                  static_cast<int>(first_row.size()) - failure.column + 1, PALETTE_BRIGHT_RED,
                  false);
    expect_colour(screen, 1, 12, static_cast<int>(second_row.size()), PALETTE_BRIGHT_RED, false);
  }
}

// The failure lines that come after the scan (a bulletin that cannot be
// written, a user file that cannot be read) are light red like every other,
// though the progress line before them is yellow.
TEST_F(TerminalScreenTest, FailureLinesAfterTheScanAreLightRed) {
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
    TearDown();
    SetUp();
    write_users("users.dat", 3);
    write_file("board.cfg", config_text(c.user_file, "NONE", c.ascii_path, "NONE"));
    ScreenRun run = run_pty({"board.cfg"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    PtyScreen screen(run.output);
    // The same centring as for open failures. The /dev/full message has 45 characters, so it
    // starts in column 40 - 22 = 18.
    int column = 40 - static_cast<int>(c.message.size()) / 2;
    EXPECT_EQ(screen.row_text(11), std::string(column - 1, ' ') + c.message);
    expect_colour(screen, column, 11, static_cast<int>(c.message.size()), PALETTE_BRIGHT_RED,
                  false);
  }
}

TEST_F(TerminalScreenTest, ProgressLineEndsOnTheLastRecordNumber) {
  // No record, a single one, and a count that is not round, so that a line redrawn only at round
  // numbers would be caught with an old number on it.
  for (long records : {0L, 1L, 4999L}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    TearDown();
    SetUp();
    write_quiet_board(records);
    ScreenRun run = run_pty({"board.cfg"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    PtyScreen screen(split_at_reset(run.output).console);
    // With no records the number is not drawn, nor the words after it, so the line ends at "User".
    std::string expected = records == 0 ? "    Checking User" : progress_line(records);
    EXPECT_EQ(screen.row_text(13), expected);
    // "Checking User " and the number's text in yellow, not blinking.
    expect_colour(screen, 5, 13, static_cast<int>(expected.size()) - 4, PALETTE_BRIGHT_YELLOW,
                  false);
    for (int row = 9; row <= 12; row++) EXPECT_EQ(screen.row_text(row), "") << "row " << row;
    EXPECT_EQ(screen.row_text(14), "");
  }
}

// A run and the row its console output must leave the cursor on. The test draws the output twice,
// first the console's part alone and then with the messages, to check both places where the cursor
// comes to rest.
struct EndOfRunCase {
  const char* what;
  std::vector<std::string> arguments;
  bool write_board;
  int next_row;  // the row after the last one written
};

TEST_F(TerminalScreenTest, RunLeavesDefaultColoursAndCursorOnAFreshLine) {
  // The last rows written are 13 for the progress line, 17 for the usage screen and 11 for the
  // open failure, and the expected row is one more in each case.
  const EndOfRunCase cases[] = {
      {"successful run", {"board.cfg"}, true, 14},
      {"usage screen", {}, false, 18},
      {"open failure", {"missing.cfg"}, false, 12},
  };
  for (const EndOfRunCase& end : cases) {
    SCOPED_TRACE(end.what);
    TearDown();
    SetUp();
    if (end.write_board) write_quiet_board(3);
    ScreenRun run = run_pty(end.arguments);
    ASSERT_FALSE(run.timed_out);
    std::string sgr = last_sgr(run.output);
    // The escape character is dropped from the failure text, so that the sequence is shown as text
    // and does not act on the terminal where the test's output is read.
    EXPECT_TRUE(sgr == "\033[0m" || sgr == "\033[m") << "last SGR sent: " << sgr.substr(1);
    // The console's reset leaves the cursor on the row after its last one.
    TerminalOutput output = split_at_reset(run.output);
    PtyScreen console(output.console);
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.cursor_row(), end.next_row);
    EXPECT_EQ(console.row_text(end.next_row), "");
    // The row above must hold text; this catches a console that ends with one line too many.
    EXPECT_NE(console.row_text(end.next_row - 1), "");

    // The messages follow there and end their last line.
    EXPECT_NE(output.messages, "");
    PtyScreen screen(run.output);
    EXPECT_EQ(screen.pen_foreground_index(), PALETTE_DEFAULT);
    EXPECT_FALSE(screen.pen_blink());
    EXPECT_EQ(screen.cursor_column(), 1);
    int prompt_row = screen.cursor_row();
    // Strictly below, since at least one message line must have been written after the console's
    // end.
    EXPECT_GT(prompt_row, end.next_row);
    EXPECT_EQ(screen.row_text(prompt_row), "");

    // The shell's prompt comes out plain, at the start of the next row.
    screen.feed("$ ");
    EXPECT_EQ(screen.row_text(prompt_row), "$");
    EXPECT_EQ(screen.foreground_index(1, prompt_row), PALETTE_DEFAULT);
    EXPECT_FALSE(screen.blink(1, prompt_row));
  }
}

// The banner in its log form: the same text and indent as on the terminal, with a plain line feed
// after each row. It covers rows 1 to 8, so tests add one empty line for each blank row that
// follows.
std::string banner_log_lines() {
  std::string lines;
  for (const char* row : kBannerRows) lines += kBlanks24 + pty_utf8_from_cp437(row) + "\n";
  return lines;
}

TEST_F(TerminalScreenTest, PipeGetsTheFinalScreenAsPlainLines) {
  write_quiet_board(3);
  ScreenRun run = run_pipe({"board.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output.find('\033'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  // The four empty lines are rows 9 to 12, which puts the progress line on row 13 as on the
  // terminal. The match is exact, so it also shows that the final number is logged once, with none
  // of the earlier ones.
  EXPECT_EQ(run.output, banner_log_lines() +
                            "\n"
                            "\n"
                            "\n"
                            "\n"
                            "    Checking User 3 to find the best type of users!!!!\n");
}

TEST_F(TerminalScreenTest, PipeGetsTheUsageScreenWithoutBells) {
  ScreenRun run = run_pipe({});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output.find('\033'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  // Two empty lines for rows 9 and 10; from there on the log has the same rows as the usage
  // screen, 11 to 17.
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

TEST_F(TerminalScreenTest, PipeGetsTheOpenFailureLineWithoutBells) {
  ScreenRun run = run_pipe({"missing.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output.find('\033'), std::string::npos);
  EXPECT_EQ(run.output.find('\a'), std::string::npos);
  // The eleven blanks put the message in column 12, as on the terminal.
  EXPECT_EQ(run.output,
            banner_log_lines() +
                "\n"
                "\n"
                "           Error Opening missing.cfg file for Input ...... Aborting!\n");
}

}  // namespace

namespace {

using namespace pty_screen;

// Every SGR sequence the program sent, in order.
std::vector<std::string> sgr_sequences(const std::string& bytes) {
  // Takes sequences that consist of ESC [, digits and semicolons, and a closing "m". From
  // "ESC[1;31m" followed by "ESC[2J" it returns only the first, since the second ends in another
  // letter. A sequence cut off at the end of the output is left out.
  std::vector<std::string> found;
  for (size_t at = bytes.find("\033["); at != std::string::npos; at = bytes.find("\033[", at + 1)) {
    size_t end = at + 2;
    while (end < bytes.size() &&
           (isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      end++;
    }
    if (end < bytes.size() && bytes[end] == 'm') found.push_back(bytes.substr(at, end - at + 1));
  }
  return found;
}

TEST_F(TerminalScreenTest, NoColorDrawsTheSameScreenWithoutColour) {
  struct Case {
    const char* what;
    std::string no_color;
    bool coloured;
  };
  const Case cases[] = {
      {"NO_COLOR=1: no colour", "NO_COLOR=1", false},
      {"NO_COLOR set but empty: colour as usual", "NO_COLOR=", true},
  };
  // The reference for the text only; its colours are not looked at. It runs in the same empty
  // directory as the cases, so all of them draw the usage screen.
  ScreenRun plain = run_pty({});
  PtyScreen expected(plain.output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The usage screen: every colour the console uses, blink included.
    ScreenRun run = run_in_pty(KELDARAN_BINARY, {}, directory_, 30, {c.no_color});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(count_bells(run.output), 4);
    PtyScreen screen(run.output);
    // Row 17 is the last one of the usage screen.
    for (int row = 1; row <= 17; row++) {
      EXPECT_EQ(screen.row_text(row), expected.row_text(row)) << "row " << row;
    }
    // One cell is enough to tell that colour is on: the first of the error line, which is yellow
    // and blinks. The checks below are for a screen without colour.
    if (c.coloured) {
      EXPECT_EQ(screen.foreground_index(1, 11), PALETTE_BRIGHT_YELLOW);
      EXPECT_TRUE(screen.blink(1, 11));
      continue;
    }
    // Not even a reset may be sent. Comparing the whole list makes a failure show which sequences
    // were.
    EXPECT_EQ(sgr_sequences(run.output), std::vector<std::string>{});
    for (int row = 1; row <= 17; row++) {
      expect_colour(screen, 1, row, PTY_COLUMNS, PALETTE_DEFAULT, false);
    }
    // The lines for the sysop still follow the screen.
    EXPECT_NE(screen.row_text(18).find("keldaran: cannot open the configuration file"),
              std::string::npos);
  }
}

TEST_F(TerminalScreenTest, DumbOrNoTerminalTypeGetsTheLogForm) {
  for (const char* term : {"TERM=dumb", "TERM=", "TERM"}) {
    SCOPED_TRACE(term);
    // Writes the same files again on each pass, so no new directory is needed.
    write_quiet_board(3);
    ScreenRun run = run_in_pty(KELDARAN_BINARY, {"board.cfg"}, directory_, 30, {term});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.find('\033'), std::string::npos);
    std::string lines;
    // The output still goes through a terminal, which turns each LF into CR LF; without the CRs it
    // can be compared with the log form.
    for (char c : run.output) {
      if (c != '\r') lines += c;
    }
    // Unlike on the pipe, the line for the sysop is part of this output, because standard error
    // goes to the same terminal.
    EXPECT_EQ(lines, banner_log_lines() +
                         "\n\n\n\n"
                         "    Checking User 3 to find the best type of users!!!!\n"
                         "keldaran: 3 users read, 3 donators listed, 0 excluded; no bulletin is "
                         "wanted (all three are NONE)\n");
  }
}

// The row of |screen| whose text starts with |start|; 0 when none does.
int row_starting_with(const PtyScreen& screen, const std::string& start) {
  // Rows count from 1, so 0 cannot be mistaken for a match. When several rows match, the topmost
  // is returned.
  for (int row = 1; row <= PTY_ROWS; row++) {
    if (screen.row_text(row).rfind(start, 0) == 0) return row;
  }
  return 0;
}

TEST_F(TerminalScreenTest, CheckDrawsTheColourSchemeOnlyOnAColourTerminal) {
  write_quiet_board(1);
  // The pairs are 1 and 37 on the frame background 44, blue.
  ScreenRun run = run_pty({"--check", "board.cfg"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  PtyScreen screen(run.output);
  // The terminal's colour numbers: 40 and 44 in the configuration are backgrounds 0 and 4, and 37
  // is foreground 7.
  const int palette_black = 0, palette_blue = 4, palette_white = 7;
  // A row of the --check output, found by how it starts, and the colours its sample must have.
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
    EXPECT_EQ(screen.background_index(70, row), PALETTE_DEFAULT);
    EXPECT_EQ(screen.background_index(73, row), swatch.background);
    EXPECT_EQ(screen.foreground_index(73, row), swatch.foreground);
  }
  EXPECT_NE(row_starting_with(screen, "no warnings"), 0);

  // Either setting alone must be enough to keep out escape sequences of whatever kind, not only
  // colours.
  for (const char* no_colour : {"NO_COLOR=1", "TERM=dumb"}) {
    SCOPED_TRACE(no_colour);
    ScreenRun plain =
        run_in_pty(KELDARAN_BINARY, {"--check", "board.cfg"}, directory_, 30, {no_colour});
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.output.find('\033'), std::string::npos);
  }
  ScreenRun piped = run_pipe({"--check", "board.cfg"});
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.output.find('\033'), std::string::npos);
  // The line feed in front ties the text to the start of a line. Without colour the row must still
  // give the frame background in words, with its value 44 and the name "blue".
  EXPECT_NE(piped.output.find("\n  frame background                         44       1 blue\n"),
            std::string::npos)
      << piped.output;
}

}  // namespace
