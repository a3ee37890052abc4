// The command line as a sysop uses it, and what a run makes of the
// configuration it names: --check on the example board and on one whose
// lines have moved, --help, --version, "--", a configuration named
// "./-name", an unknown option, arguments left for someone else, the
// default configuration in any letter case, and the spellings of NONE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run/options.h"
#include "testing/boards.h"

namespace run_harness {
namespace {

// -- --check ---------------------------------------------------------------

TEST(CheckCommandTest, ShowsTheExampleAndWritesNothing) {
  RunDirectory directory;
  ASSERT_TRUE(make_example_board(directory, example_config()));
  std::vector<std::string> before = directory.entries();
  RunResult result = run_keldaran(directory, {"--check", "KELDARAN.CFG"});
  ASSERT_TRUE(result.exited) << result.describe();
  EXPECT_EQ(result.status, 0);
  // The output of a pipe: no console screen, no colours.
  EXPECT_EQ(result.output,
            with_work(read_source("tests/fixtures/check_example.txt"), directory.work()));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(directory.entries(), before);
}

TEST(CheckCommandTest, ShowsWhereTheLinesOfAShiftedConfigurationWent) {
  RunDirectory directory;
  // The title's line is gone: every later value comes one line early.
  std::string config = example_config();
  size_t title = config.find("Friends Of The Board\n");
  ASSERT_NE(title, std::string::npos);
  config.erase(title, strlen("Friends Of The Board\n"));
  ASSERT_TRUE(make_example_board(directory, config));
  std::vector<std::string> before = directory.entries();

  RunResult result = run_keldaran(directory, {"--check"});
  ASSERT_TRUE(result.exited) << result.describe();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.error_lines(),
            (std::vector<std::string>{
                "keldaran: KELDARAN.CFG:12: value 3 (user file) \"out/DONORS.ANS\" cannot be read: "
                "there is no such file",
                "keldaran: KELDARAN.CFG:17: value 6 (RIP bulletin) \"1\" looks like a number, not "
                "a file name (have lines moved?)",
                "keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a "
                "background (40 to 47) (have lines moved?)",
                "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of "
                "the kind their place takes: the scheme is out of step from value 18 on",
                "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our "
                "thanks to every caller who keeps this board running:\" is not a number; read as "
                "0 (have lines moved?)",
                "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 "
                "(trailer) and every later one is empty",
            }));
  for (const char* row : {
           "47 of the 48 values given; the file ends on line 76\n",
           "    1     8  title = \"Callers Have Donated\"\n",
           "    3    12  user file = \"out/DONORS.ANS\"\n",
           "    6    17  RIP bulletin = \"1\"\n",
           "   17    31  colour 0: margin background = 44 (blue)\n",
           "   18    33  colour 1: frame background = 1 (no colour of this kind)\n",
           "   46    75  colour 29: footer text, foreground = \"Our thanks to every caller who "
           "keeps this board running:\", read as 0 (no colour of this kind)\n",
           "   48     -  trailer = not given: empty\n",
           "  The RIP colours are out of step: entries",
       }) {
    EXPECT_NE(result.output.find(row), std::string::npos) << row << "\nin:\n" << result.output;
  }
  EXPECT_EQ(directory.entries(), before);
}

TEST(CheckCommandTest, ConfigurationThatCannotBeOpened) {
  RunDirectory directory;
  RunResult named = run_keldaran(directory, {"--check", "MISSING.CFG"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.output, "");
  EXPECT_EQ(named.errors,
            "keldaran: cannot open the configuration file \"MISSING.CFG\" (relative "
            "to " +
                directory.work() + "): No such file or directory\n");
  RunResult none = run_keldaran(directory, {"--check"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.error_lines().back(), usage_line());
  EXPECT_EQ(directory.entries(), std::vector<std::string>{});
}

// -- Options and arguments -------------------------------------------------

TEST(CommandLineTest, OptionsHelpVersionAndEndOfOptions) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string output;  // all of standard output; "*" for a console screen
    std::string errors;  // all of standard error; "*" for anything
  };
  const Case cases[] = {
      {"--help", {"--help"}, 0, help_text(), ""},
      {"--help wins over a configuration after it", {"--help", "board.cfg"}, 0, help_text(), ""},
      {"--version", {"--version"}, 0, std::string("keldaran ") + KELDARAN_VERSION + "\n", ""},
      {"an unknown option",
       {"-board.cfg"},
       2,
       "",
       "keldaran: unknown option \"-board.cfg\"; a configuration file whose name starts with "
       "\"-\" goes after \"--\"\n" +
           usage_line() + "\n"},
      {"a configuration named after --", {"--", "-board.cfg"}, 0, "*", "*"},
      {"a configuration named ./-name", {"./-board.cfg"}, 0, "*", "*"},
      {"arguments after the configuration are left alone, with a warning",
       {"./-board.cfg", "-x", "--help"},
       0,
       "*",
       "keldaran: ignored 2 arguments after the configuration file: \"-x\" \"--help\"\n"
       "keldaran: 1 user read, 1 donator listed, 0 excluded; no bulletin is wanted (all three "
       "are NONE)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory directory;
    directory.write("USERS.DAT", user_record("ANN", 0, 5));
    TestConfig config;
    config.ansi_path = config.ascii_path = config.rip_path = "NONE";
    directory.write("-board.cfg", config.text());
    std::vector<std::string> before = directory.entries();
    RunResult result = run_keldaran(directory, c.arguments);
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.status, c.status);
    if (c.output == "*") {
      EXPECT_EQ(result.row(13), "    Checking User 1 to find the best type of users!!!!");
    } else {
      EXPECT_EQ(result.output, c.output);
    }
    if (c.errors != "*") {
      EXPECT_EQ(result.errors, c.errors);
    }
    EXPECT_EQ(directory.entries(), before);
  }
}

TEST(CommandLineTest, FurtherArgumentsAreIgnored) {
  RunDirectory dir;
  TestConfig first, second;
  first.ansi_path = "A.ANS";
  first.ascii_path = "A.ASC";
  first.rip_path = "A.RIP";
  second.ansi_path = "B.ANS";
  second.ascii_path = "B.ASC";
  second.rip_path = "B.RIP";
  dir.write("USERS.DAT", three_users());
  dir.write("A.CFG", first.text());
  dir.write("B.CFG", second.text());

  RunResult result = run_keldaran(dir, {"A.CFG", "B.CFG", "C.CFG"});

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"A.ANS", "A.ASC", "A.CFG", "A.RIP", "B.CFG", "USERS.DAT"}));
}

TEST(CommandLineTest, DefaultConfigurationIsFoundInAnyLetterCase) {
  Board board;
  board.dir.write("USERS.DAT", three_users());
  board.dir.write("keldaran.cfg", board.config.text());

  RunResult result = run_keldaran(board.dir, {});

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(footer_count(board.dir.read("DONORS.ASC")), 2);
  board.expect_no_temporaries();
}

TEST(CommandLineTest, NoDefaultConfigurationShowsUsageAndTouchesNothing) {
  Board board;
  board.dir.write("USERS.DAT", three_users());
  board.dir.write("OTHER.CFG", board.config.text());
  std::vector<std::string> before = board.dir.entries();

  RunResult result = run_keldaran(board.dir, {});

  EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
  EXPECT_EQ(result.row(11), "Cannot Open Config File Keldaran.cfg!");
  EXPECT_EQ(board.dir.entries(), before);
}

// -- NONE ------------------------------------------------------------------

TEST(CommandLineTest, NoBulletinWantedStillScansTheUserFile) {
  Board board;
  board.config.ansi_path = board.config.ascii_path = board.config.rip_path = "NONE";
  board.write_inputs();
  std::vector<std::string> before = board.dir.entries();

  RunResult result = board.run();

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(result.row(13), "    Checking User 3 to find the best type of users!!!!");
  EXPECT_EQ(board.dir.entries(), before);
}

// Only NONE exactly, in upper case and alone, means "not wanted".
TEST(CommandLineTest, OtherSpellingsOfNoneAreFileNames) {
  Board board;
  board.config.ansi_path = "none";
  board.config.ascii_path = "None";
  board.config.rip_path = "NONE ";
  board.write_inputs();

  RunResult result = board.run();

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  for (const char* name : {"none", "None", "NONE "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(board.dir.read(name).substr(0, NEW_START.size()), NEW_START);
  }
  EXPECT_EQ(footer_count(board.dir.read("None")), 2);
  board.expect_no_temporaries();
}

}  // namespace
}  // namespace run_harness
