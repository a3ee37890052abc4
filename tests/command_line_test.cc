// The command line as a sysop uses it, and what a run makes of the
// configuration it names: --check on the example board and on one whose
// lines have moved, --help, --version, "--", a configuration named
// "./-name", an unknown option, arguments left for someone else, the
// default configuration in any letter case, and the spellings of NONE.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "testing/boards.h"

namespace run_harness {
namespace {

// -- --check ---------------------------------------------------------------

TEST(CheckCommandTest, ShowsTheExampleAndWritesNothing) {
  RunDirectory directory;
  ASSERT_TRUE(make_example_board(directory, example_config()));
  // The listing holds names, not contents, so comparing it again after the run shows that no file
  // was made or removed.
  std::vector<std::string> before = directory.entries();
  // The configuration is named here; the next test leaves it out and reaches the same file through
  // the default name.
  RunResult result = run_built_keldaran(directory, {"--check", "KELDARAN.CFG"});
  ASSERT_TRUE(result.exited) << result.describe();
  EXPECT_EQ(result.status, 0);
  // The output of a pipe: no console screen, no colours.
  EXPECT_EQ(result.output,
            with_work(read_source("tests/fixtures/check_example.txt"), directory.work()));
  // Findings go to standard error, so an empty one together with status 0 means the example raises
  // no warning.
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(directory.entries(), before);
}

TEST(CheckCommandTest, ShowsWhereTheLinesOfAShiftedConfigurationWent) {
  RunDirectory directory;
  // The title's line is gone: every later value comes one line early.
  std::string config = example_config();
  // The text sought ends in its newline, so erasing it removes the line itself. A blank line left
  // in its place would still count as a value, and nothing would move up.
  size_t title = config.find("Friends Of The Board\n");
  // Erasing at npos would throw, so the test stops here if the example's title is ever reworded.
  ASSERT_NE(title, std::string::npos);
  config.erase(title, strlen("Friends Of The Board\n"));
  ASSERT_TRUE(make_example_board(directory, config));
  std::vector<std::string> before = directory.entries();

  RunResult result = run_built_keldaran(directory, {"--check"});
  ASSERT_TRUE(result.exited) << result.describe();
  // The check itself went through; the status is 1 because it found something to warn about.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.error_lines(),
            (std::vector<std::string>{
                "keldaran: KELDARAN.CFG:12: value 3 (user file) \"out/DONORS.ANS\" cannot be read: "
                "there is no such file",
                "keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) "
                "name files with the extension of another bulletin's form (have the paths been "
                "swapped?)",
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
                "keldaran: KELDARAN.CFG:8: a run refuses to publish this file: the values look "
                "moved up one place from somewhere between value 1 (line 8) and value 2 (line "
                "10) on, as if a line were missing there (--force publishes it as it stands)",
            }));
  // Samples of the report, each sought by itself: the value's number, its line, its name and what
  // was read. A value the file does not reach has a dash for its line. Rows that end in a newline
  // must end there; the last one is matched by its beginning.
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
  RunResult named = run_built_keldaran(directory, {"--check", "MISSING.CFG"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.output, "");
  // The directory is spelt out in the message because a relative name alone would not tell a
  // nightly job's owner where the program looked.
  EXPECT_EQ(named.errors,
            "keldaran: cannot open the configuration file \"MISSING.CFG\" (relative "
            "to " +
                directory.work() + "): No such file or directory\n");
  // The directory is empty, so the default name is not found either; then the usage line must
  // close what is said.
  RunResult none = run_built_keldaran(directory, {"--check"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.error_lines().back(), usage_line());
  EXPECT_EQ(directory.entries(), std::vector<std::string>{});
}

// -- Options and arguments -------------------------------------------------

// Where an option stands on the command line, what it does: status, all of
// standard output and standard error, and whether the bulletins were
// replaced. The board's configuration is named "-board.cfg", so that it
// is a file name only after "--" or as "./-board.cfg".
TEST(CommandLineTest, OptionsWhereverTheyStand) {
  // What standard output must hold, one check for each in the switch below. QUIET and NOTHING both
  // expect it empty, but QUIET belongs to a run that publishes and still gives its summary on
  // standard error, NOTHING to a command line that is turned down.
  enum Output { SCREEN, QUIET, HELP, VERSION, CHECK, NOTHING };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    Output output;
    std::string errors;  // all of standard error
    bool replaced;       // the bulletins are new; otherwise untouched
  };
  // This ends in a newline because it is compared with the whole of standard error. The counts
  // come from three_users(): 3 records, of which 1 is excluded and 2 are listed.
  const std::string summary =
      "keldaran: 3 users read, 2 donators listed, 1 excluded; replaced \"DONORS.ANS\", "
      "\"DONORS.ASC\", \"DONORS.RIP\"\n";
  // Shared by the cases with -x before and after the configuration, which must read alike.
  const std::string unknown_x =
      "keldaran: unknown option \"-x\"; a configuration file whose name starts with \"-\" goes "
      "after \"--\"\n" +
      usage_line() + "\n";
  // After "--" or a configuration, a word may be an ignored argument: "/N", "--", "--help" reports
  // two, since "--" itself is not counted. A mistake in the options gives status 2 and leaves the
  // old bulletins; --help answers with 0 even when an unknown option follows it.
  const Case cases[] = {
      {"--help", {"--help"}, 0, HELP, "", false},
      {"-h", {"-h"}, 0, HELP, "", false},
      {"--help after the configuration", {"./-board.cfg", "--help"}, 0, HELP, "", false},
      {"--help wins over what follows it", {"--help", "-x"}, 0, HELP, "", false},
      {"--version", {"--version"}, 0, VERSION, "", false},
      {"-V after the configuration", {"./-board.cfg", "-V"}, 0, VERSION, "", false},
      {"--check before the configuration", {"--check", "./-board.cfg"}, 0, CHECK, "", false},
      {"--check after the configuration", {"./-board.cfg", "--check"}, 0, CHECK, "", false},
      {"--check after -- is a file name, ignored",
       {"--", "-board.cfg", "--check"},
       0,
       SCREEN,
       "keldaran: ignored 1 argument after the configuration file: \"--check\"\n" + summary,
       true},
      {"a configuration named after --", {"--", "-board.cfg"}, 0, SCREEN, summary, true},
      {"a configuration named ./-name", {"./-board.cfg"}, 0, SCREEN, summary, true},
      {"-q before the configuration", {"-q", "./-board.cfg"}, 0, QUIET, summary, true},
      {"--quiet after it", {"./-board.cfg", "--quiet"}, 0, QUIET, summary, true},
      {"arguments after the configuration are left alone, with a warning",
       {"./-board.cfg", "/N", "--", "--help"},
       0,
       SCREEN,
       "keldaran: ignored 2 arguments after the configuration file: \"/N\" \"--help\"\n" + summary,
       true},
      {"a name that starts with - before --",
       {"-board.cfg"},
       2,
       NOTHING,
       "keldaran: unknown option \"-board.cfg\"; a configuration file whose name starts with "
       "\"-\" goes after \"--\"\n" +
           usage_line() + "\n",
       false},
      {"an unknown option before the configuration",
       {"-x", "./-board.cfg"},
       2,
       NOTHING,
       unknown_x,
       false},
      {"an unknown option after it", {"./-board.cfg", "-x"}, 2, NOTHING, unknown_x, false},
      {"an unknown option joined to a known one",
       {"-qx", "./-board.cfg"},
       2,
       NOTHING,
       "keldaran: unknown option \"-qx\"; a configuration file whose name starts with \"-\" "
       "goes after \"--\"\n" +
           usage_line() + "\n",
       false},
      {"a value for an option that takes none",
       {"--check=yes", "./-board.cfg"},
       2,
       NOTHING,
       "keldaran: the option --check takes no value\n" + usage_line() + "\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, so that bulletins published by one case cannot pass for the work
    // of the next. It is written piece by piece because its configuration needs a name that starts
    // with "-".
    Board board;
    board.dir.write("USERS.DAT", three_users());
    board.dir.write("-board.cfg", board.config.text());
    // Old bulletins must lie there before the run, or "untouched" could not be told from "not
    // written".
    write_old_bulletins(board.dir);
    RunResult result = run_built_keldaran(board.dir, c.arguments);
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.status, c.status);
    switch (c.output) {
      case SCREEN:
        // The frame's corner is three bytes in UTF-8, so the offset and the length count bytes,
        // not columns. A row shorter than 24 bytes would make substr throw.
        EXPECT_EQ(result.row(1).substr(24, 3), "\u2553");
        // The progress row keeps the last number written to it, so User 3 shows that the scan
        // reached the third and last record.
        EXPECT_EQ(result.row(13), "    Checking User 3 to find the best type of users!!!!");
        break;
      case QUIET:
        EXPECT_EQ(result.output, "");
        break;
      case HELP:
        EXPECT_EQ(result.output, help_text());
        break;
      case VERSION:
        EXPECT_EQ(result.output, std::string("keldaran ") + KELDARAN_VERSION + "\n");
        break;
      case CHECK:
        // The newline in front ties the count to the start of a line. The full report is compared
        // with a fixture in the first test of this file.
        EXPECT_NE(result.output.find("\n48 of the 48 values given;"), std::string::npos)
            << result.output;
        break;
      case NOTHING:
        EXPECT_EQ(result.output, "");
        break;
    }
    EXPECT_EQ(result.errors, c.errors);
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(BULLETINS[i]);
      if (c.replaced) {
        EXPECT_TRUE(board.is_new(i));
      } else {
        EXPECT_TRUE(board.is_old(i));
      }
    }
    board.expect_no_temporaries();
  }
}

// A standard output that takes nothing, as a full disk: the status is 1 and
// standard error says so; the bulletins of a run that went through stay.
TEST(CommandLineTest, AFailedWriteToStandardOutputIsTold) {
  // On Linux every write to /dev/full fails with "no space left", which gives a full disk without
  // filling one.
  REQUIRE(access("/dev/full", W_OK) == 0, "no /dev/full here");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string last_error;
    bool replaced;
  };
  const std::string full = "keldaran: cannot write to standard output: No space left on device";
  // No newline at the end, unlike the summary in the test above, because this one is compared with
  // a single line.
  const std::string summary =
      "keldaran: 3 users read, 2 donators listed, 1 excluded; replaced \"DONORS.ANS\", "
      "\"DONORS.ASC\", \"DONORS.RIP\"";
  // The failure counts when something was to be written: a quiet run that succeeds has nothing for
  // standard output and keeps status 0, while a quiet run that fails still has its failure line to
  // write, and so meets the full device.
  const Case cases[] = {
      {"--help", {"--help"}, 1, full, false},
      {"--version", {"--version"}, 1, full, false},
      {"--check", {"--check", "KELDARAN.CFG"}, 1, full, false},
      {"a run",
       {"KELDARAN.CFG"},
       1,
       full + "; the bulletins of this run are in place all the same",
       true},
      {"a quiet run has nothing to write there", {"-q", "KELDARAN.CFG"}, 0, summary, true},
      {"a quiet run that fails writes its failure line there",
       {"-q", "MISSING.CFG"},
       1,
       full,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.write();
    board.options.arguments = c.arguments;
    board.options.output_file = "/dev/full";
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, c.status)) << result.describe();
    // back() on an empty vector is undefined, so the test must stop here when nothing was said.
    ASSERT_FALSE(result.error_lines().empty());
    // The last line alone is compared; a run that fails for another reason too, as with
    // MISSING.CFG, may say so before it.
    EXPECT_EQ(result.error_lines().back(), c.last_error);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(c.replaced ? board.is_new(i) : board.is_old(i), true) << BULLETINS[i];
    }
    board.expect_no_temporaries();
  }
}

// A standard error that takes nothing: nobody can be told, but the status
// says it; the bulletins stay in place.
TEST(CommandLineTest, AFailedWriteToStandardErrorMakesTheStatusOne) {
  REQUIRE(access("/dev/full", W_OK) == 0, "no /dev/full here");
  Board board;
  board.write();
  // With sh -c, the first word after the script becomes $0 and the rest $@, so the shell starts
  // the program with its own arguments and standard error on /dev/full. Because of exec the
  // program takes the shell's place, and the status seen is its own.
  board.options.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/full"};
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.row(13), progress_row(3));
  board.expect_all_new();
}

TEST(CommandLineTest, FurtherArgumentsAreIgnored) {
  RunDirectory dir;
  // Each configuration names bulletins of its own, so the files left behind tell which one was
  // read.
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

  // C.CFG does not exist: a program that tried to open it would have something to fail on.
  RunResult result = run_built_keldaran(dir, {"A.CFG", "B.CFG", "C.CFG"});

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  // The bulletins of A.CFG and the three input files, and nothing whose name would show that B.CFG
  // was published.
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"A.ANS", "A.ASC", "A.CFG", "A.RIP", "B.CFG", "USERS.DAT"}));
}

TEST(CommandLineTest, DefaultConfigurationIsFoundInAnyLetterCase) {
  Board board;
  board.dir.write("USERS.DAT", three_users());
  // Written in lower case, and the run below names no configuration, so the program has to find
  // this spelling by itself.
  board.dir.write("keldaran.cfg", board.config.text());

  RunResult result = run_built_keldaran(board.dir, {});

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(footer_count(board.dir.read("DONORS.ASC")), 2);
  board.expect_no_temporaries();
}

// -C: the run happens in the board's directory, as if started there: its
// default configuration in any case, and the configuration's relative
// paths, are found there, and the bulletins are written there, not in the
// directory the program was started in. -C is taken in order, each from
// the one before.
TEST(CommandLineTest, DirectoryOptionRunsInTheBoard) {
  struct Case {
    const char* shows;
    std::vector<std::string> arguments;
  };
  // The first -C of the pair leads through bbs back to the start, and the second enters bbs from
  // there. "--dir" is accepted as a shortened long option, and stands after the configuration to
  // show that options are still taken there.
  const Case cases[] = {
      {"-C DIR", {"-q", "-C", "bbs"}},
      {"--directory=DIR, the configuration named", {"--directory=bbs", "KELDARAN.CFG"}},
      {"two -C, the second from the first", {"-C", "bbs/..", "-C", "bbs"}},
      {"a prefix of --directory, after the configuration", {"keldaran.cfg", "--dir", "bbs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Board board;
    board.dir.make_directory("bbs");
    board.dir.write("bbs/USERS.DAT", three_users());
    // The case that names KELDARAN.CFG gets the file in upper case. The others get it in lower
    // case, to be found by default or, in the last case, by the very name given.
    const bool upper = c.arguments.back() == "KELDARAN.CFG";
    board.dir.write(upper ? "bbs/KELDARAN.CFG" : "bbs/keldaran.cfg", board.config.text());

    RunResult result = run_built_keldaran(board.dir, c.arguments);

    EXPECT_TRUE(result.exited && result.status == 0) << result.describe() << result.errors;
    EXPECT_EQ(footer_count(board.dir.read("bbs/DONORS.ASC")), 2);
    // Both places are looked at, since a bulletin in bbs alone would not rule out a second copy in
    // the starting directory.
    for (const char* bulletin : BULLETINS) {
      EXPECT_TRUE(board.dir.exists(std::string("bbs/") + bulletin)) << bulletin;
      EXPECT_FALSE(board.dir.exists(bulletin)) << bulletin << " was written where it started";
    }
  }
}

// A directory -C cannot enter: one line naming it and the reason, status 1,
// and nothing read or written where the program started.
TEST(CommandLineTest, DirectoryOptionThatCannotBeEnteredFails) {
  Board board;
  board.dir.write("USERS.DAT", three_users());
  board.dir.write("KELDARAN.CFG", board.config.text());
  board.dir.write("plain", "a file, no directory");
  std::vector<std::string> before = board.dir.entries();
  struct Case {
    const char* directory;
    const char* reason;
  };
  for (const Case& c :
       {Case{"missing", "No such file or directory"}, Case{"plain", "Not a directory"}}) {
    SCOPED_TRACE(c.directory);
    // The starting directory holds a complete board, so a program that went on after the failed
    // change would publish there and alter the listing.
    RunResult result = run_built_keldaran(board.dir, {"-C", c.directory});
    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error_lines(),
              (std::vector<std::string>{std::string("keldaran: cannot change to the directory \"") +
                                        c.directory + "\" (-C): " + c.reason}));
    EXPECT_EQ(board.dir.entries(), before);
  }
}

TEST(CommandLineTest, NoDefaultConfigurationShowsUsageAndTouchesNothing) {
  Board board;
  board.dir.write("USERS.DAT", three_users());
  // A usable configuration under another name, which must not be taken for the default one.
  board.dir.write("OTHER.CFG", board.config.text());
  std::vector<std::string> before = board.dir.entries();

  RunResult result = run_built_keldaran(board.dir, {});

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
  // The row reaches User 3, so the user file was read to its end although no bulletin wanted the
  // names.
  EXPECT_EQ(result.row(13), "    Checking User 3 to find the best type of users!!!!");
  EXPECT_EQ(board.dir.entries(), before);
}

// Only NONE exactly, in upper case and alone, means "not wanted".
TEST(CommandLineTest, OtherSpellingsOfNoneAreFileNames) {
  Board board;
  board.config.ansi_path = "none";
  board.config.ascii_path = "None";
  // The blank at the end is part of the value, which makes this a file name with a blank in it.
  board.config.rip_path = "NONE ";
  board.write_inputs();

  RunResult result = board.run();

  EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
  for (const char* name : {"none", "None", "NONE "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(board.dir.read(name).substr(0, NEW_START.size()), NEW_START);
  }
  // The ASCII bulletin alone has its footer counted; the loop above looked at how all three begin.
  EXPECT_EQ(footer_count(board.dir.read("None")), 2);
  board.expect_no_temporaries();
}

}  // namespace
}  // namespace run_harness
