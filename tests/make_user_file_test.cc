// The user-file generator, keldaran-make-userfile, run as a sysop runs it:
// the records it writes for each kind of line, the lines it refuses (with
// their line numbers, and then no user file), its usage text and its manual
// page.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// Runs the generator with |arguments| in |dir|'s work directory.
RunResult run_generator(const RunDirectory& dir, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.program = MAKE_USER_FILE_BINARY;
  options.arguments = arguments;
  return run_program(dir, options);
}

// Each row is one line of a list and the record it must make, written out
// by hand through user_record().
TEST(MakeUserFileTest, EachLineMakesItsRecord) {
  struct Row {
    const char* shows;
    std::string line;
    std::string record;
  };
  const Row rows[] = {
      {"a plain line", "Alice Archer|10|25", user_record("Alice Archer", 10, 25)},
      {"escapes: \\xHH in either case, \\e, \\a, \\n, \\r and a backslash before anything else",
       "A\\x41\\xfe\\e\\a\\n\\r\\\\\\|B|1|2", user_record("AA\xFE\x1B\a\n\r\\|B", 1, 2)},
      {"CP437 bytes are copied as they are", "Ren\x82 \xB0\xDB|3|4",
       user_record("Ren\x82 \xB0\xDB", 3, 4)},
      {"a bar inside the name: the last two bars end it", "Bar|tender|5|6",
       user_record("Bar|tender", 5, 6)},
      {"an empty name", "|7|8", user_record("", 7, 8)},
      {"65535 is the key -1", "Key|65535|1", user_record("Key", -1, 1)},
      {"the smallest key and donor value", "Low|-32768|-2147483648",
       user_record("Low", -32768, INT32_MIN)},
      {"the largest key and donor value", "High|32767|2147483647",
       user_record("High", 32767, INT32_MAX)},
      {"blanks around the numbers", "Blank| 9 |\t10 ", user_record("Blank", 9, 10)},
      {"a CR LF line end", "Dos|11|12\r", user_record("Dos", 11, 12)},
      {"a name past 127 bytes is cut to 127", std::string(130, 'n') + "|1|1",
       user_record(std::string(127, 'n'), 1, 1)},
  };
  std::string list = "# a comment line, then a blank one\n\n";
  std::string expected;
  for (const Row& row : rows) {
    list += row.line + "\n";
    expected += row.record;
  }
  // The last line may go without a line end.
  list += "Last|0|0";
  expected += user_record("Last", 0, 0);
  RunDirectory dir;
  dir.write("callers.txt", list);

  RunResult result = run_generator(dir, {"callers.txt", "USERS.DAT"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  const std::string written = dir.read("USERS.DAT");
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < std::size(rows); i++) {
    EXPECT_EQ(written.substr(i * 315, 315), rows[i].record) << rows[i].shows;
  }

  result = run_generator(dir, {"--repeat", "3", "callers.txt", "THRICE.DAT"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(dir.read("THRICE.DAT"), expected + expected + expected);
}

// A line that breaks the rules is refused with its number and the reason,
// and no user file is written, not even one of the lines before it.
TEST(MakeUserFileTest, BadLinesAreRefusedWithTheirLineNumber) {
  struct Row {
    const char* line;
    const char* message;
  };
  const Row rows[] = {
      {"No bars", "expected name|exclude_key|donor_value"},
      {"One|bar", "expected name|exclude_key|donor_value"},
      {"|5", "expected name|exclude_key|donor_value"},
      {"Letters|abc|1", "exclude_key \"abc\" is not a whole number from -32768 to 65535"},
      {"Empty||1", "exclude_key \"\" is not a whole number from -32768 to 65535"},
      {"Trailing|4l|1", "exclude_key \"4l\" is not a whole number from -32768 to 65535"},
      {"Hex|0x10|1", "exclude_key \"0x10\" is not a whole number from -32768 to 65535"},
      {"Too big|65536|1", "exclude_key \"65536\" is not a whole number from -32768 to 65535"},
      {"Too small|-32769|1", "exclude_key \"-32769\" is not a whole number from -32768 to 65535"},
      {"Huge|99999999999999999999|1",
       "exclude_key \"99999999999999999999\" is not a whole number from -32768 to 65535"},
      {"Words|1|3y", "donor_value \"3y\" is not a whole number from -2147483648 to 2147483647"},
      {"Fraction|1|1.5",
       "donor_value \"1.5\" is not a whole number from -2147483648 to 2147483647"},
      {"No value|1|", "donor_value \"\" is not a whole number from -2147483648 to 2147483647"},
      {"Unsigned|1|4294967295",
       "donor_value \"4294967295\" is not a whole number from -2147483648 to 2147483647"},
      {"Too big|1|2147483648",
       "donor_value \"2147483648\" is not a whole number from -2147483648 to 2147483647"},
      {"Bad \\xZ1 escape|1|1", "\\x in the name needs two hex digits"},
      {"Cut short \\x4|1|1", "\\x in the name needs two hex digits"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    RunDirectory dir;
    // Comment, blank and CR LF lines before it all count.
    dir.write("callers.txt",
              "# callers\r\nGood|1|1\r\n\r\n" + std::string(row.line) + "\r\nAfter|1|1\r\n");
    RunResult result = run_generator(dir, {"callers.txt", "USERS.DAT"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "keldaran-make-userfile: callers.txt:4: " + std::string(row.message) + "\n");
    EXPECT_FALSE(dir.exists("USERS.DAT"));
  }
}

TEST(MakeUserFileTest, UsageTellsTheRules) {
  RunDirectory dir;
  RunResult help = run_generator(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind("usage: keldaran-make-userfile [--repeat N] LIST OUTPUT\n", 0), 0u)
      << help.output;
  for (const char* rule :
       {"name|exclude_key|donor_value", "code page 437", "iconv -f UTF-8 -t CP437", "\\xHH",
        "\\e is escape (0x1B)", "-32768 to 65535", "-2147483648 to 2147483647", "line number"}) {
    EXPECT_NE(help.output.find(rule), std::string::npos) << rule;
  }

  const struct {
    std::vector<std::string> arguments;
    const char* shows;
  } wrong[] = {
      {{}, "no arguments"},
      {{"callers.txt"}, "no output"},
      {{"a", "b", "c"}, "one argument too many"},
      {{"--repeat", "3", "callers.txt"}, "--repeat and no output"},
  };
  for (const auto& call : wrong) {
    RunResult result = run_generator(dir, call.arguments);
    EXPECT_EQ(result.status, 2) << call.shows;
    EXPECT_EQ(result.output, "") << call.shows;
    EXPECT_EQ(result.errors, help.output) << call.shows;
  }

  dir.write("callers.txt", "A|1|1\n");
  RunResult bad_count = run_generator(dir, {"--repeat", "-1", "callers.txt", "USERS.DAT"});
  EXPECT_EQ(bad_count.status, 2);
  EXPECT_EQ(bad_count.errors,
            "keldaran-make-userfile: --repeat \"-1\" is not a count of 0 or more\n");
  EXPECT_FALSE(dir.exists("USERS.DAT"));

  RunResult missing = run_generator(dir, {"missing.txt", "USERS.DAT"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors, "keldaran-make-userfile: missing.txt: No such file or directory\n");
}

TEST(MakeUserFileTest, ManualPageLintsCleanWithMandoc) {
  if (!command_works("command -v mandoc")) GTEST_SKIP() << "mandoc is not installed";
  // Warnings and worse: its cross references name pages that exist only
  // once the package is installed.
  RunDirectory dir;
  RunOptions options;
  options.program = "mandoc";
  options.arguments = {"-Tlint", "-W", "warning", SOURCE_DIR + "/doc/keldaran-make-userfile.1"};
  RunResult lint = run_program(dir, options);
  EXPECT_TRUE(lint.exited && lint.status == 0) << lint.describe() << lint.output << lint.errors;
}

}  // namespace
}  // namespace run_harness
