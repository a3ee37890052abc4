// The command line as a sysop uses it: --check on the example board and on
// one whose lines have moved, --help, --version, "--", a configuration named
// "./-name", an unknown option, arguments left for someone else, and a run
// stopped by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run/options.h"
#include "run_harness.h"

namespace {

using namespace run_harness;

const std::string SOURCE = KELDARAN_SOURCE_DIR;

std::string read_source(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string with_work(std::string text, const std::string& work) {
  for (size_t at = text.find("{work}"); at != std::string::npos; at = text.find("{work}", at)) {
    text.replace(at, 6, work);
  }
  return text;
}

// The example board before its first night: the configuration as
// KELDARAN.CFG (or |config|) and the user file in out/.
void make_example_board(const RunDirectory& directory, const std::string& config) {
  directory.make_directory("out");
  directory.write("callers.txt", read_source(SOURCE + "/examples/callers.txt"));
  std::string command = std::string(MAKE_USER_FILE_BINARY) + " " + directory.at("callers.txt") +
                        " " + directory.at("out/CALLERS.DAT");
  ASSERT_EQ(system(command.c_str()), 0) << command;
  remove(directory.at("callers.txt").c_str());
  directory.write("KELDARAN.CFG", config);
}

RunResult run_with(const RunDirectory& directory, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.arguments = arguments;
  return run_program(directory, options);
}

TEST(CheckCommandTest, ShowsTheExampleAndWritesNothing) {
  RunDirectory directory;
  make_example_board(directory, read_source(SOURCE + "/examples/KELDARAN.CFG"));
  std::vector<std::string> before = directory.entries();
  RunResult result = run_with(directory, {"--check", "KELDARAN.CFG"});
  ASSERT_TRUE(result.exited) << result.describe();
  EXPECT_EQ(result.status, 0);
  // The output of a pipe: no console screen, no colours.
  EXPECT_EQ(result.output,
            with_work(read_source(SOURCE + "/tests/fixtures/check_example.txt"), directory.work()));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(directory.entries(), before);
}

TEST(CheckCommandTest, ShowsWhereTheLinesOfAShiftedConfigurationWent) {
  RunDirectory directory;
  // The title's line is gone: every later value comes one line early.
  std::string config = read_source(SOURCE + "/examples/KELDARAN.CFG");
  size_t title = config.find("Friends Of The Board\n");
  ASSERT_NE(title, std::string::npos);
  config.erase(title, strlen("Friends Of The Board\n"));
  make_example_board(directory, config);
  std::vector<std::string> before = directory.entries();

  RunResult result = run_with(directory, {"--check"});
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
  RunResult named = run_with(directory, {"--check", "MISSING.CFG"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.output, "");
  EXPECT_EQ(named.errors,
            "keldaran: cannot open the configuration file \"MISSING.CFG\" (relative "
            "to " +
                directory.work() + "): No such file or directory\n");
  RunResult none = run_with(directory, {"--check"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.error_lines().back(), usage_line());
  EXPECT_EQ(directory.entries(), std::vector<std::string>{});
}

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
    RunResult result = run_with(directory, c.arguments);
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

// The run is held in its scan by a user file that is a pipe nobody closes,
// and stopped there.
TEST(CommandLineTest, RunStoppedBySignalSaysSo) {
  struct Case {
    int signal_number;
    const char* notice;
  };
  const Case cases[] = {
      {SIGTERM,
       "keldaran: stopped by SIGTERM before the end of the run; unfinished bulletins "
       "were removed\n"},
      {SIGINT,
       "keldaran: stopped by SIGINT (interrupt) before the end of the run; unfinished "
       "bulletins were removed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    RunDirectory directory;
    ASSERT_EQ(mkfifo(directory.at("USERS.DAT").c_str(), 0644), 0);
    // Held open for writing, so that the run's reads wait instead of ending.
    int writer = open(directory.at("USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    TestConfig config;
    directory.write("KELDARAN.CFG", config.text());
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    ProgramRun run(directory, options);
    // The bulletins are begun before the scan starts.
    for (int waited = 0; run.open_temporaries(directory) < 3 && waited < 5000; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(run.open_temporaries(directory), 3);
    run.send_signal(c.signal_number);
    RunResult result = run.wait();
    close(writer);
    EXPECT_TRUE(result.signalled) << result.describe();
    EXPECT_EQ(result.signal_number, c.signal_number);
    EXPECT_EQ(result.errors, c.notice);
    EXPECT_EQ(directory.temporaries(), std::vector<std::string>{});
  }
}

}  // namespace
