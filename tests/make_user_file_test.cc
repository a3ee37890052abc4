// The user-file generator, keldaran-make-userfile, run as a sysop runs it:
// the records it writes for each kind of line, the lines it refuses (with
// their line numbers, and then no user file), the outputs it refuses to
// write over, a list on standard input, its usage text and its manual page.
#include <gtest/gtest.h>
#include <unistd.h>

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

// A line that breaks the rules is refused with its number, the line itself
// (quoted, its control bytes escaped) and the reason, and no user file is
// written, not even one of the lines before it.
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
      {"Bell\a\x1B[2J|x|1", "exclude_key \"x\" is not a whole number from -32768 to 65535"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    RunDirectory dir;
    // Comment, blank and CR LF lines before it all count.
    dir.write("callers.txt",
              "# callers\r\nGood|1|1\r\n\r\n" + std::string(row.line) + "\r\nAfter|1|1\r\n");
    RunResult result = run_generator(dir, {"callers.txt", "USERS.DAT"});
    EXPECT_EQ(result.status, 1);
    std::string quoted = "\"" + std::string(row.line) + "\"";
    for (auto [byte, escaped] :
         {std::pair<std::string, std::string>{"\a", "\\x07"}, {"\x1B", "\\x1B"}}) {
      for (size_t at; (at = quoted.find(byte)) != std::string::npos;)
        quoted.replace(at, 1, escaped);
    }
    EXPECT_EQ(result.errors, "keldaran-make-userfile: callers.txt:4: " + quoted + ": " +
                                 std::string(row.message) + "\n");
    EXPECT_FALSE(dir.exists("USERS.DAT"));
  }
}

// A list whose names look like UTF-8 is warned of once, at its first such
// name, with what the bulletins show (code page 437), and how many names
// look so; the user file is written all the same, its names' bytes as
// given. Code page 437 names, box characters among them, are no UTF-8.
TEST(MakeUserFileTest, WarnsOfAUtf8List) {
  struct Row {
    const char* shows;
    std::string list;
    std::string warning;  // empty for none
  };
  const std::string advice = " (convert the list first: iconv -f UTF-8 -t CP437//TRANSLIT)\n";
  const Row rows[] = {
      {"one UTF-8 name", "Bob|1|1\nZo\xC3\xAB|2|5\n",
       "keldaran-make-userfile: callers.txt:2: the name \"Zo\xC3\xAB\" looks like UTF-8, which the "
       "bulletins, in code page 437, show as \"Zo\u251C\u00BD\"" +
           advice},
      {"two, told at the first", "Jos\xC3\xA9|1|1\nBob|1|1\nZo\xC3\xAB|2|5\n",
       "keldaran-make-userfile: callers.txt:1: the name \"Jos\xC3\xA9\" looks like UTF-8, which "
       "the "
       "bulletins, in code page 437, show as \"Jos\u251C\u2310\"; 2 names in all look so" +
           advice},
      {"code page 437 letters and box characters", "Zo\x89|1|1\nBox \xC9\xCD\xBB|1|1\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shows);
    RunDirectory dir;
    dir.write("callers.txt", row.list);
    RunResult result = run_generator(dir, {"callers.txt", "USERS.DAT"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, row.warning);
    EXPECT_EQ(dir.read("USERS.DAT").size() % 315, 0u);
  }
  // The bytes stand as the list gave them.
  RunDirectory dir;
  dir.write("callers.txt", "Zo\xC3\xAB|2|5\n");
  ASSERT_EQ(run_generator(dir, {"callers.txt", "USERS.DAT"}).status, 0);
  EXPECT_EQ(dir.read("USERS.DAT"), user_record("Zo\xC3\xAB", 2, 5));
}

// An output that exists is written over only with --force, and never when
// it is the list itself, however it is named; a refused output keeps its
// bytes, and the list is never touched. Each row starts from a directory
// holding callers.txt (one caller) and OLD.DAT; |error| is the one line on
// standard error after "keldaran-make-userfile: ", empty for a run that
// writes OLD.DAT.
TEST(MakeUserFileTest, RefusesOutputsItWouldLose) {
  const std::string list = "Alice|1|5\n";
  const std::string old_bytes = "old user file";
  const std::string own = ": is the list being read (callers.txt); write the user file elsewhere";
  struct Row {
    const char* shows;
    std::vector<std::string> arguments;
    const char* standard_input;  // a file of the directory, or null for /dev/null
    std::string error;
    std::string old_after;  // OLD.DAT afterwards
  };
  const Row rows[] = {
      // clang-format off
      {"an existing output without --force", {"callers.txt", "OLD.DAT"}, nullptr,
       "OLD.DAT: exists already; give --force to replace it", old_bytes},
      {"an existing output with --force", {"--force", "callers.txt", "OLD.DAT"}, nullptr,
       "", user_record("Alice", 1, 5)},
      {"--force after the files", {"callers.txt", "OLD.DAT", "-f"}, nullptr,
       "", user_record("Alice", 1, 5)},
      {"the list as its own output, even with --force",
       {"--force", "callers.txt", "callers.txt"}, nullptr, "callers.txt" + own, old_bytes},
      {"the list under another spelling", {"callers.txt", "./sub/../callers.txt"}, nullptr,
       "./sub/../callers.txt" + own, old_bytes},
      {"the list under another name: a hard link", {"--force", "callers.txt", "LINK.DAT"},
       nullptr, "LINK.DAT" + own, old_bytes},
      {"the list through a symbolic link", {"--force", "callers.txt", "SYMLINK.DAT"}, nullptr,
       "SYMLINK.DAT" + own, old_bytes},
      {"standard input is the output", {"--force", "-", "OLD.DAT"}, "OLD.DAT",
       "OLD.DAT: is the list being read (standard input); write the user file elsewhere",
       old_bytes},
      {"a list on standard input", {"--force", "-", "OLD.DAT"}, "callers.txt",
       "", user_record("Alice", 1, 5)},
      {"a file named - is read as ./-", {"--force", "./-", "OLD.DAT"}, nullptr,
       "", user_record("Dash", 2, 3)},
      {"a missing list", {"--force", "missing.txt", "OLD.DAT"}, nullptr,
       "missing.txt: No such file or directory", old_bytes},
      {"a directory as the list", {"--force", "sub", "OLD.DAT"}, nullptr,
       "sub: Is a directory", old_bytes},
      {"a directory as the output", {"--force", "callers.txt", "sub"}, nullptr,
       "sub: Is a directory", old_bytes},
      {"an output in a missing directory", {"callers.txt", "none/USERS.DAT"}, nullptr,
       "none/USERS.DAT: No such file or directory", old_bytes},
      {"a bad line leaves the old output", {"--force", "bad.txt", "OLD.DAT"}, nullptr,
       "bad.txt:1: \"no bars\": expected name|exclude_key|donor_value", old_bytes},
      // clang-format on
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shows);
    RunDirectory dir;
    dir.write("callers.txt", list);
    dir.write("OLD.DAT", old_bytes);
    dir.write("-", "Dash|2|3\n");
    dir.write("bad.txt", "no bars\n");
    dir.make_directory("sub");
    ASSERT_EQ(link(dir.at("callers.txt").c_str(), dir.at("LINK.DAT").c_str()), 0);
    ASSERT_EQ(symlink("callers.txt", dir.at("SYMLINK.DAT").c_str()), 0);
    RunOptions options;
    options.program = MAKE_USER_FILE_BINARY;
    options.arguments = row.arguments;
    if (row.standard_input != nullptr) {
      options.wrapper = {"sh", "-c", std::string("exec \"$0\" \"$@\" < ") + row.standard_input};
    }
    RunResult result = run_program(dir, options);
    EXPECT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.status, row.error.empty() ? 0 : 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              row.error.empty() ? "" : "keldaran-make-userfile: " + row.error + "\n");
    EXPECT_EQ(dir.read("callers.txt"), list);
    EXPECT_EQ(dir.read("OLD.DAT"), row.old_after);
    EXPECT_FALSE(dir.exists("none"));
    EXPECT_EQ(dir.temporaries(), std::vector<std::string>());
  }
}

TEST(MakeUserFileTest, UsageTellsTheRules) {
  RunDirectory dir;
  RunResult help = run_generator(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind("Usage: keldaran-make-userfile [--force] [--repeat N] LIST OUTPUT\n"
                              "       keldaran-make-userfile --help | --version\n",
                              0),
            0u)
      << help.output;
  for (const char* rule :
       {"name|exclude_key|donor_value", "code page 437", "iconv -f UTF-8 -t CP437", "\\xHH",
        "\\e is escape (0x1B)", "-32768 to 65535", "-2147483648 to 2147483647", "line number",
        "a LIST of - is standard", "only with --force", "LIST itself"}) {
    EXPECT_NE(help.output.find(rule), std::string::npos) << rule;
  }
  EXPECT_EQ(run_generator(dir, {"-h"}).output, help.output);

  for (const char* version : {"--version", "-V"}) {
    RunResult shown = run_generator(dir, {version});
    EXPECT_EQ(shown.status, 0) << version;
    EXPECT_EQ(shown.output, "keldaran-make-userfile " KELDARAN_VERSION "\n") << version;
    EXPECT_EQ(shown.errors, "") << version;
  }

  // A mistake gets the one usage line, after the reason where there is one,
  // and writes nothing.
  const std::string usage =
      "Usage: keldaran-make-userfile [--force] [--repeat N] LIST OUTPUT; keldaran-make-userfile "
      "--help shows the rules\n";
  dir.write("callers.txt", "A|1|1\n");
  const struct {
    std::vector<std::string> arguments;
    const char* shows;
    std::string errors;
  } wrong[] = {
      {{}, "no arguments", usage},
      {{"callers.txt"}, "no output", usage},
      {{"callers.txt", "USERS.DAT", "c"}, "one argument too many", usage},
      {{"--repeat", "3", "callers.txt"}, "--repeat and no output", usage},
      {{"callers.txt", "USERS.DAT", "--repeat"},
       "--repeat without its count",
       "keldaran-make-userfile: --repeat needs a count\n" + usage},
      {{"--repeat", "-1", "callers.txt", "USERS.DAT"},
       "a count below 0",
       "keldaran-make-userfile: --repeat \"-1\" is not a count of 0 or more\n"},
      {{"--frce", "callers.txt", "USERS.DAT"},
       "an unknown option",
       "keldaran-make-userfile: unknown option \"--frce\"; a file whose name starts with \"-\" "
       "goes after \"--\"\n" +
           usage},
  };
  for (const auto& call : wrong) {
    RunResult result = run_generator(dir, call.arguments);
    EXPECT_EQ(result.status, 2) << call.shows;
    EXPECT_EQ(result.output, "") << call.shows;
    EXPECT_EQ(result.errors, call.errors) << call.shows;
    EXPECT_FALSE(dir.exists("USERS.DAT")) << call.shows;
  }

  // What cannot be shown is a failure.
  for (const char* option : {"--help", "--version"}) {
    RunOptions options;
    options.program = MAKE_USER_FILE_BINARY;
    options.arguments = {option};
    options.output_file = "/dev/full";
    RunResult full = run_program(dir, options);
    EXPECT_EQ(full.status, 1) << option;
    EXPECT_EQ(full.errors,
              "keldaran-make-userfile: cannot write to standard output: No space left on device\n")
        << option;
  }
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
