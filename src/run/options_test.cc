/*
 * Checks parse_command_line against a table of argument lists, each with the whole CommandLine it
 * should give. One loop puts a program name before each list, parses it and compares the fields,
 * so a new case needs just a new row. Rows share no state.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionsCase {
  const char* shows;
  std::vector<const char*> arguments;  // after the program's name
  Command command;
  const char* config_path;  // null for the default
  std::vector<std::string> ignored;
  // Last and null by default, so that rows without a usage error can leave it out.
  const char* unknown_option = nullptr;
};

TEST(OptionsTest, ReadsEachCommandLine) {
  const OptionsCase cases[] = {
      {"no argument: a run of the default configuration", {}, Command::RUN, nullptr, {}},
      {"a configuration, and what a scheduler adds after it",
       {"BOARD.CFG", "/N", "--help"},
       Command::RUN,
       "BOARD.CFG",
       {"/N", "--help"}},
      {"--check with and without a configuration", {"--check"}, Command::CHECK, nullptr, {}},
      {"--check of a named one", {"--check", "BOARD.CFG"}, Command::CHECK, "BOARD.CFG", {}},
      {"-- ends the options", {"--", "-board.cfg", "x"}, Command::RUN, "-board.cfg", {"x"}},
      {"-- after --check", {"--check", "--", "--check"}, Command::CHECK, "--check", {}},
      {"-- alone: the default configuration", {"--"}, Command::RUN, nullptr, {}},
      {"./-name is a file name", {"./-board.cfg"}, Command::RUN, "./-board.cfg", {}},
      {"a lone - is a file name", {"-"}, Command::RUN, "-", {}},
      {"--help wins over what follows", {"--help", "--bogus"}, Command::HELP, nullptr, {}},
      {"--version", {"--version"}, Command::VERSION, nullptr, {}},
      {"an unknown option", {"-h"}, Command::USAGE_ERROR, nullptr, {}, "-h"},
      {"an unknown option after --check",
       {"--check", "--chek"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       "--chek"},
  };
  for (const OptionsCase& c : cases) {
    // A failed expectation does not stop the loop; the trace tells which row it was.
    SCOPED_TRACE(c.shows);
    std::vector<const char*> argv = {"keldaran"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // No null pointer ends this array, so the parser must rely on the count alone.
    CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.command, c.command);
    // Compares text, and null equals only null, so the default configuration differs from an empty
    // name.
    EXPECT_STREQ(line.config_path, c.config_path);
    // Made into strings first, as vectors of pointers would compare addresses.
    EXPECT_EQ(std::vector<std::string>(line.ignored.begin(), line.ignored.end()), c.ignored);
    EXPECT_STREQ(line.unknown_option, c.unknown_option);
  }
}

}  // namespace
