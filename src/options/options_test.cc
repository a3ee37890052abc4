/*
 * Feeds rows of words to parse_command_line and compares the CommandLine that comes back with what
 * the row expects, then searches the texts of help_text and usage_line for names and layout. The
 * three table tests work alike: a loop puts a program name before the row's words, parses them and
 * checks the fields that have a meaning for the resulting command. The tests share no state, so
 * they can run in any order. The expected messages are whole texts, so a change of wording in the
 * parser has to be made here too.
 */
#include "options/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One row of the first table. Rows are filled by position, so the order of the members matters;
// the members with defaults stand last so that a plain row can stop after |ignored|. A row that
// expects only directories still has to spell out force, quiet and the empty mistake before them.
struct OptionsCase {
  const char* shows;
  std::vector<const char*> arguments;  // after the program's name
  Command command;
  const char* config_path;  // null for the default
  // Strings here, though CommandLine holds char pointers: vectors of pointers would compare
  // addresses, not the words.
  std::vector<std::string> ignored;
  bool force = false;
  bool quiet = false;
  // The whole message, without the "keldaran: " that is put before it when it is printed.
  std::string mistake = "";
  std::vector<std::string> directories = {};
};

TEST(OptionsTest, ReadsEachCommandLine) {
  // The ending shared by the unknown-option messages only; the ambiguous, missing-argument and
  // takes-no-value messages do without it. It is a std::string so that a literal can be joined to
  // it with "+" in the rows.
  const std::string dash = "; a configuration file whose name starts with \"-\" goes after \"--\"";
  // Each row reads: title, words, command, configuration, ignored operands, then force, quiet,
  // mistake and directories. For example B.CFG, --directory, /bbs, /N must give B.CFG as the
  // configuration, /N as the one ignored operand and /bbs as the one directory, since the option
  // takes the word after it. In the last row the escape byte, 033 in octal, has to come back as
  // the four characters \x1B, so that the message cannot drive the terminal.
  const OptionsCase cases[] = {
      {"no argument: a run of the default configuration", {}, Command::RUN, nullptr, {}},
      {"a configuration, and what a scheduler adds after it",
       {"BOARD.CFG", "/N", "7"},
       Command::RUN,
       "BOARD.CFG",
       {"/N", "7"}},
      {"--check with the default configuration", {"--check"}, Command::CHECK, nullptr, {}},
      {"--check before the configuration", {"--check", "B.CFG"}, Command::CHECK, "B.CFG", {}},
      {"--check after the configuration", {"B.CFG", "--check"}, Command::CHECK, "B.CFG", {}},
      {"options between the operands",
       {"B.CFG", "-q", "/N"},
       Command::RUN,
       "B.CFG",
       {"/N"},
       false,
       true},
      {"-q", {"-q"}, Command::RUN, nullptr, {}, false, true},
      {"--force and --quiet",
       {"--force", "B.CFG", "--quiet"},
       Command::RUN,
       "B.CFG",
       {},
       true,
       true},
      {"--check and --force together", {"--check", "--force"}, Command::CHECK, nullptr, {}, true},
      {"-- ends the options", {"--", "-board.cfg", "-q"}, Command::RUN, "-board.cfg", {"-q"}},
      {"-- after --check", {"--check", "--", "--check"}, Command::CHECK, "--check", {}},
      {"an option before -- still counts",
       {"-q", "--", "--help"},
       Command::RUN,
       "--help",
       {},
       false,
       true},
      {"-- alone: the default configuration", {"--"}, Command::RUN, nullptr, {}},
      {"./-name is a file name", {"./-board.cfg"}, Command::RUN, "./-board.cfg", {}},
      {"a lone - is a file name", {"-"}, Command::RUN, "-", {}},
      {"--help wins over what follows", {"--help", "--bogus"}, Command::HELP, nullptr, {}},
      {"--help after the configuration", {"B.CFG", "--help"}, Command::HELP, nullptr, {}},
      {"-h", {"-h"}, Command::HELP, nullptr, {}},
      {"--version", {"--version"}, Command::VERSION, nullptr, {}},
      {"-V after the configuration", {"B.CFG", "-V"}, Command::VERSION, nullptr, {}},
      {"short options joined", {"-qV"}, Command::VERSION, nullptr, {}, false, true},
      {"an unknown option",
       {"-board.cfg"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"-board.cfg\"" + dash},
      {"an unknown long option after --check",
       {"--check", "--chek"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"--chek\"" + dash},
      {"an unknown option after the configuration",
       {"B.CFG", "-x"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"-x\"" + dash},
      {"an unknown option wins over a --help after it",
       {"--bogus", "--help"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"--bogus\"" + dash},
      {"a value for an option that takes none",
       {"--quiet=yes"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "the option --quiet takes no value"},
      {"-C DIR", {"-C", "/bbs"}, Command::RUN, nullptr, {}, false, false, "", {"/bbs"}},
      {"-C joined to its directory, before the configuration",
       {"-C/bbs", "B.CFG"},
       Command::RUN,
       "B.CFG",
       {},
       false,
       false,
       "",
       {"/bbs"}},
      {"--directory=DIR",
       {"--directory=/bbs"},
       Command::RUN,
       nullptr,
       {},
       false,
       false,
       "",
       {"/bbs"}},
      {"--directory DIR after the configuration: DIR is no operand",
       {"B.CFG", "--directory", "/bbs", "/N"},
       Command::RUN,
       "B.CFG",
       {"/N"},
       false,
       false,
       "",
       {"/bbs"}},
      {"two -C in their order, the second after -q in one word",
       {"-C", "/bbs", "-qC", "nodes"},
       Command::RUN,
       nullptr,
       {},
       false,
       true,
       "",
       {"/bbs", "nodes"}},
      {"-C takes the next word even when it starts with \"-\"",
       {"-C", "-dir"},
       Command::RUN,
       nullptr,
       {},
       false,
       false,
       "",
       {"-dir"}},
      {"-C without its directory",
       {"-q", "-C"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "the option -C (--directory) needs DIR"},
      {"--directory= empty",
       {"--directory="},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "the option -C (--directory) needs DIR"},
      {"a prefix of one long option: --chec", {"--chec"}, Command::CHECK, nullptr, {}},
      {"prefixes of switches", {"--fo", "--q"}, Command::RUN, nullptr, {}, true, true},
      {"a prefix of --directory with its value",
       {"--dir=/bbs"},
       Command::RUN,
       nullptr,
       {},
       false,
       false,
       "",
       {"/bbs"}},
      {"a prefix of --help", {"--he", "--bogus"}, Command::HELP, nullptr, {}},
      {"a prefix of two options is refused with both",
       {"--p"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "ambiguous option \"--p\": it may be --preview, --picture or --pages"},
      {"an ambiguous prefix with a value is named without it",
       {"--p=ansi"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "ambiguous option \"--p\": it may be --preview, --picture or --pages"},
      {"a word longer than any option is no prefix",
       {"--checks"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"--checks\"" + dash},
      {"an empty name before \"=\" is unknown",
       {"--=x"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"--=x\"" + dash},
      {"an unknown option shows its bytes escaped",
       {"--\033[2J"},
       Command::USAGE_ERROR,
       nullptr,
       {},
       false,
       false,
       "unknown option \"--\\x1B[2J\"" + dash},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(c.shows);
    // Word 0 is the program's name, as main() receives it. Unlike main()'s array this one has no
    // null pointer after the last word, so the parser has to stop by the count: for -q -C it gets
    // 3, and the missing DIR must be noticed from that.
    std::vector<const char*> argv = {"keldaran"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // CommandLine keeps pointers to the words, not copies. The words are string literals, so the
    // result stays usable whatever becomes of the vector.
    CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.command, c.command);
    // These commands end the reading of the line, so only the command and the message count and
    // the row's other columns are not compared. For HELP and VERSION the expected message is
    // empty, which also checks that none was set.
    if (c.command == Command::HELP || c.command == Command::VERSION ||
        c.command == Command::USAGE_ERROR) {
      EXPECT_EQ(line.mistake, c.mistake);
      continue;
    }
    // Compares the characters, and takes null as equal only to null. The default configuration is
    // thus told apart from one named by an empty word.
    EXPECT_STREQ(line.config_path, c.config_path);
    EXPECT_EQ(std::vector<std::string>(line.ignored.begin(), line.ignored.end()), c.ignored);
    EXPECT_EQ(line.force, c.force);
    EXPECT_EQ(line.quiet, c.quiet);
    // The order is part of the check: -C /bbs -qC nodes must give /bbs and then nodes, because the
    // second is relative to the first.
    EXPECT_EQ(std::vector<std::string>(line.directories.begin(), line.directories.end()),
              c.directories);
  }
}

// Covers the commands that take a form or a list of files, and the options that are allowed only
// beside certain commands. Every row states all seven members, since this struct has no defaults.
TEST(OptionsTest, ReadsTheCommandsThatShowTheBulletins) {
  struct Case {
    const char* shows;
    std::vector<const char*> arguments;
    Command command;
    const char* config_path;
    // Null when no "=" was given. An empty value is something else: "--preview=" is refused, with
    // empty quotes at the end of its message, while a bare --preview is accepted.
    const char* command_value;
    // For LIST and PREVIEW the configuration shows up both here and in |config_path|; for SHOW the
    // operands are the files to draw and |config_path| stays null.
    std::vector<std::string> operands;
    std::string mistake;
  };
  const Case cases[] = {
      {"--list", {"--list"}, Command::LIST, nullptr, nullptr, {}, ""},
      {"--list after the configuration",
       {"B.CFG", "--list"},
       Command::LIST,
       "B.CFG",
       nullptr,
       {"B.CFG"},
       ""},
      {"--list --json",
       {"--json", "B.CFG", "--list"},
       Command::LIST,
       "B.CFG",
       nullptr,
       {"B.CFG"},
       ""},
      {"--json without --list",
       {"--json", "B.CFG"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "--json goes with --list"},
      {"--json with --preview",
       {"--preview", "--json"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "--json goes with --list"},
      {"--preview", {"--preview", "B.CFG"}, Command::PREVIEW, "B.CFG", nullptr, {"B.CFG"}, ""},
      {"--preview=ansi", {"--preview=ansi"}, Command::PREVIEW, nullptr, "ansi", {}, ""},
      {"--preview=ascii", {"-q", "--preview=ascii"}, Command::PREVIEW, nullptr, "ascii", {}, ""},
      {"a prefix of --preview with its form",
       {"--prev=rip"},
       Command::PREVIEW,
       nullptr,
       "rip",
       {},
       ""},
      {"a prefix's wrong form is told with the whole name",
       {"--pre=png"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "the option --preview takes =ansi, =ascii or =rip, not \"png\""},
      {"--preview=rip",
       {"--preview=rip", "B.CFG"},
       Command::PREVIEW,
       "B.CFG",
       "rip",
       {"B.CFG"},
       ""},
      {"--show with files",
       {"--show", "A.ANS", "B.ASC"},
       Command::SHOW,
       nullptr,
       nullptr,
       {"A.ANS", "B.ASC"},
       ""},
      {"--show and -- before a file named like an option",
       {"--show", "--", "-A.ANS"},
       Command::SHOW,
       nullptr,
       nullptr,
       {"-A.ANS"},
       ""},
      {"--show without a file",
       {"--show"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "--show needs the bulletin files to draw"},
      {"a form --preview does not know",
       {"--preview=png"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "the option --preview takes =ansi, =ascii or =rip, not \"png\""},
      {"an empty form",
       {"--preview="},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "the option --preview takes =ansi, =ascii or =rip, not \"\""},
      {"--show --picture",
       {"--picture", "--show", "A.ANS"},
       Command::SHOW,
       nullptr,
       nullptr,
       {"A.ANS"},
       ""},
      {"--picture without --show or --preview",
       {"--picture", "--list"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "--picture goes with --show or --preview"},
      {"two commands",
       {"--list", "--preview"},
       Command::USAGE_ERROR,
       nullptr,
       nullptr,
       {},
       "--preview cannot go with another command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<const char*> argv = {"keldaran"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.command, c.command);
    // Compared for every row, so an accepted command line must also leave the message empty.
    EXPECT_EQ(line.mistake, c.mistake);
    // After a mistake the remaining fields carry no promise, so they are not looked at.
    if (c.command == Command::USAGE_ERROR) continue;
    EXPECT_STREQ(line.config_path, c.config_path);
    EXPECT_STREQ(line.command_value, c.command_value);
    EXPECT_EQ(std::vector<std::string>(line.operands.begin(), line.operands.end()), c.operands);
    // The expected value is worked out from the row's own words instead of a column. The
    // std::string makes find compare text; a bare literal would compare addresses. Only the full
    // spelling is recognised, so a row that shortens --picture to a prefix would be expected to
    // leave the flag false.
    EXPECT_EQ(line.picture, std::find(c.arguments.begin(), c.arguments.end(),
                                      std::string("--picture")) != c.arguments.end());
    // Worked out in the same way, wherever --json stands among the words.
    EXPECT_EQ(line.json, std::find(c.arguments.begin(), c.arguments.end(), std::string("--json")) !=
                             c.arguments.end());
  }
}

// Pins the layout of the help as well as its names. A long option without a short form is indented
// by six spaces, the width of "  -h, ", so that the long names line up. The two entries that end
// in a newline must have their description start on the next line.
TEST(OptionsTest, HelpNamesEveryOptionAndSetting) {
  std::string help = help_text();
  // The preprocessor picks the last names in the list, since the environment variables for
  // temporary files and the example path differ between Windows and the other systems.
  for (const char* named :
       {"  -h, --help ", "  -V, --version ", "  -q, --quiet ", "      --check ", "      --force ",
        "      --list ", "      --json ", "      --preview[=FORM]\n", "      --show ",
        "      --picture ", "  -C, --directory=DIR\n", "KELDARAN_LOCK_WAIT", "NO_COLOR", "PAGER",
#ifdef _WIN32
        "TMP, TEMP", "  keldaran -C C:\\BBS "
#else
        "TERM", "TMPDIR", "  keldaran -C /bbs "
#endif
       }) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
  // Windows has no /tmp and no less -R, and its paths take one separator.
#ifdef _WIN32
  for (const char* unix_only : {"/tmp", "less -R", "/bbs", "TMPDIR"}) {
    EXPECT_EQ(help.find(unix_only), std::string::npos) << unix_only;
  }
#endif
  // Searching backwards from position 0 can match only at position 0, so this is a test for
  // "starts with" that does not scan the whole text. The usage line repeats the same synopsis but
  // goes on with "; " where the help breaks the line.
  EXPECT_EQ(help.rfind("Usage: keldaran [OPTION]... [--] [CONFIG]\n", 0), 0u);
  EXPECT_EQ(usage_line().rfind("Usage: keldaran [OPTION]... [--] [CONFIG]; ", 0), 0u);
  // Every line fits an 80-column terminal.
  size_t start = 0;
  // Relies on the help ending with a newline: only then does |start| land exactly on the size
  // after the last line and end the loop.
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    // Counts bytes without the newline, so a character that takes several bytes in UTF-8 weighs
    // more than its one column. The limit of 79 leaves the last column free.
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    // Steps over the newline; an empty line then simply measures 0.
    start = end + 1;
  }
}

}  // namespace

// Checks how --pages turns its text into a first and a last page, which spellings it refuses, and
// which commands it may accompany.
TEST(OptionsTest, ReadsThePagesOfARipBulletin) {
  // The start common to all messages about a malformed value; each row adds the value as typed, in
  // quotes. The upper limit stands in this text and in two rows, 999999999 accepted and 1000000000
  // refused, so all three change together.
  const std::string NOT =
      "--pages takes N, N-M or all, pages counted from 1 up to 999999999 and "
      "N not past M, not ";
  struct Case {
    const char* shows;
    std::vector<const char*> arguments;
    // Both ends are included: --pages=3 gives 3 and 3, and 51-100 gives 51 and 100. For "all" the
    // last page is SIZE_MAX, so the parser need not know how many pages the bulletin has.
    size_t first_page, last_page;  // both 0 for a mistake
    std::string mistake;
  };
  // When the option is repeated the later value replaces both ends: 2 followed by 4-5 gives 4 and
  // 5. That row also shortens the name to --pag, which fits no other option, whereas --p would be
  // ambiguous. The last two rows have a well-formed value and fail only because of the command
  // beside it.
  const Case cases[] = {
      {"one page", {"--show", "--pages=3", "X.RIP"}, 3, 3, ""},
      {"a range, as the next word", {"--show", "X.RIP", "--pages", "51-100"}, 51, 100, ""},
      {"all", {"--preview=rip", "--pages=all"}, 1, SIZE_MAX, ""},
      {"the last one given counts", {"--show", "--pages=2", "--pag=4-5", "X.RIP"}, 4, 5, ""},
      {"the largest page", {"--show", "--pages=999999999", "X.RIP"}, 999999999, 999999999, ""},
      {"page 0", {"--show", "--pages=0", "X.RIP"}, 0, 0, NOT + "\"0\""},
      {"a range backwards", {"--show", "--pages=5-3", "X.RIP"}, 0, 0, NOT + "\"5-3\""},
      {"an open range", {"--show", "--pages=5-", "X.RIP"}, 0, 0, NOT + "\"5-\""},
      {"a leading zero", {"--show", "--pages=05", "X.RIP"}, 0, 0, NOT + "\"05\""},
      {"too many digits", {"--show", "--pages=1000000000", "X.RIP"}, 0, 0, NOT + "\"1000000000\""},
      {"a sign", {"--show", "--pages=-3", "X.RIP"}, 0, 0, NOT + "\"-3\""},
      {"a word", {"--show", "--pages=ALL", "X.RIP"}, 0, 0, NOT + "\"ALL\""},
      {"no value", {"--show", "X.RIP", "--pages"}, 0, 0, "the option --pages needs PAGES"},
      {"with the ANSI preview",
       {"--preview=ansi", "--pages=2"},
       0,
       0,
       "--pages goes with --show or --preview=rip"},
      {"with a run", {"--pages=2", "B.CFG"}, 0, 0, "--pages goes with --show or --preview=rip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<const char*> argv = {"keldaran"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.mistake, c.mistake);
    // The row has no column for the command: USAGE_ERROR is expected exactly when a message is, so
    // neither can appear without the other.
    EXPECT_EQ(line.command == Command::USAGE_ERROR, !c.mistake.empty());
    // The page numbers are compared only for accepted lines; the zeros in the other rows are
    // placeholders.
    if (c.mistake.empty()) {
      EXPECT_EQ(line.first_page, c.first_page);
      EXPECT_EQ(line.last_page, c.last_page);
    }
  }
}
