/*
 * Checks the listing of a small board held in memory against fixed texts, and against a real run
 * of the same board. The board tests share one configuration and differ in their user files. Where
 * both are called, the listing goes first on the same file system, so the run meets the board as
 * the listing left it. The JSON escaping is tested apart, on plain strings.
 */
#include "preview/list_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_model.h"
#include "run/run.h"
#include "testing/memory_file_system.h"
#include "testing/user_record_bytes.h"

namespace {

// Exclusion keys 9 and -3; only the ANSI bulletin is wanted.
std::string config_text() {
  std::string text = "; test board\nFriends\nCallers Have Donated\nUSERS.DAT\nD.ANS\nNONE\nNONE\n";
  text += "9\n-3\n";
  for (int i = 0; i < 8; i++) text += "255\n";
  text += "40\n44\n";
  for (int i = 0; i < 14; i++) text += "1\n37\n";
  text += "Thanks!\nNONE\n";
  return text;
}

TEST(List, ShowsWhoIsListedAndWhoIsLeftOutAndTheRunsTotals) {
  struct Case {
    const char* what;
    std::string users;
    std::string expected;
    // How many messages the listing and the run must share, the run's closing summary not counted.
    size_t warnings;
  };
  // In the first case CAROLINE (0) and FRED (-1) are read but stand in neither list: without a
  // positive donation FRED is not counted as excluded, although his key is 9. That gives 6 read, 2
  // listed and 2 excluded. In the second, 35 letters are cut to 30, control bytes become question
  // marks, and an empty name still has its row.
  const Case cases[] = {
      {"donators, excluded donators with their keys, and others",
       user_record_bytes("ANN", 0, 5) + user_record_bytes("BOB", 9, 3) +
           user_record_bytes("CAROLINE", 0, 0) + user_record_bytes("DORA", -3, 1) +
           user_record_bytes("EVE", 0, 2147483647) + user_record_bytes("FRED", 9, -1),
       "Listed, in bulletin order:\n"
       "    record   donation  name\n"
       "         1          5  ANN\n"
       "         5 2147483647  EVE\n"
       "Left out by an exclusion key:\n"
       "    record    key   donation  name\n"
       "         2      9          3  BOB\n"
       "         4     -3          1  DORA\n"
       "What a run would do to each bulletin:\n"
       "  would create \"D.ANS\"\n"
       "6 users read, 2 donators listed, 2 excluded\n",
       0},
      {"names as the bulletins write them, shown in UTF-8",
       user_record_bytes("A\x1B[31mB\x7F", 0, 1) + user_record_bytes("Ren\x82 \xDB", 0, 1) +
           user_record_bytes(std::string(35, 'L'), 0, 1) + user_record_bytes("Tab\tbed", 9, 1) +
           user_record_bytes("", 0, 1),
       "Listed, in bulletin order:\n"
       "    record   donation  name\n"
       "         1          1  A?[31mB?\n"
       "         2          1  Ren\xC3\xA9 \xE2\x96\x88\n"
       "         3          1  " +
           std::string(30, 'L') +
           "\n"
           "         5          1  \n"
           "Left out by an exclusion key:\n"
           "    record    key   donation  name\n"
           "         4      9          1  Tab?bed\n"
           "What a run would do to each bulletin:\n"
           "  would create \"D.ANS\"\n"
           "5 users read, 4 donators listed, 1 excluded\n",
       0},
      // A short last record keeps the bytes of the one before behind its
      // own: ZED's donor value is ANN's.
      {"a short last record",
       user_record_bytes("ANN", 0, 5) + user_record_bytes("ZED", 0, 0).substr(0, 100),
       "Listed, in bulletin order:\n"
       "    record   donation  name\n"
       "         1          5  ANN\n"
       "         2          5  ZED\n"
       "No donator is left out by an exclusion key.\n"
       "What a run would do to each bulletin:\n"
       "  would create \"D.ANS\"\n"
       "2 users read, 2 donators listed, 0 excluded\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.put("BOARD.CFG", config_text());
    files.put("USERS.DAT", c.users);
    std::string report;
    Messages messages;
    // The status is 0 for the short record too: its warning is no refusal.
    EXPECT_EQ(run_list("BOARD.CFG", &files, &report, &messages), 0);
    EXPECT_EQ(report, c.expected);
    // Nothing was opened for writing.
    for (const std::string& step : files.log) EXPECT_EQ(step.rfind("write ", 0), std::string::npos);

    // A run of the same board sums it up with the same totals.
    std::string totals = report.substr(report.rfind('\n', report.size() - 2) + 1);
    // The search above began at size - 2 to step over the final line feed, which would otherwise
    // be found first. It is dropped here, as the run's message goes on after the totals on the
    // same line.
    totals.pop_back();
    const char* argv[] = {"keldaran", "BOARD.CFG"};
    ScreenModel screen;
    Messages run_messages;
    ASSERT_EQ(run_keldaran(parse_command_line(2, argv), &files, &screen, &run_messages), 0);
    // rfind() from position 0 asks whether the line starts with this text. What follows the "; "
    // is left open.
    EXPECT_EQ(run_messages.lines().back().rfind("keldaran: " + totals + "; ", 0), 0u)
        << run_messages.lines().back();
    // And warns of the same things.
    std::vector<std::string> warnings = run_messages.lines();
    // The run's last message is its summary, which the listing puts in the report instead. The
    // rest must agree in text and order.
    warnings.pop_back();
    EXPECT_EQ(messages.lines(), warnings);
    EXPECT_EQ(warnings.size(), c.warnings);
  }
}

// An empty user file is listed as nobody, with the warning that a run
// refuses it, and status 1 as the run's; the run then replaces nothing, and
// --force publishes it.
TEST(List, WarnsOfAnEmptyUserFileThatARunRefuses) {
  MemoryFileSystem files;
  files.put("BOARD.CFG", config_text());
  // The file exists but holds no bytes, so it opens and the scan succeeds. That is why a whole
  // report is expected here together with status 1, unlike the failures in the next test, which
  // leave the report empty.
  files.put("USERS.DAT", "");
  std::string report;
  Messages messages;
  EXPECT_EQ(run_list("BOARD.CFG", &files, &report, &messages), 1);
  EXPECT_EQ(report,
            "No donator would be listed.\n"
            "No donator is left out by an exclusion key.\n"
            "A run would refuse this board and change no bulletin.\n"
            "0 users read, 0 donators listed, 0 excluded\n");
  EXPECT_EQ(messages.lines(),
            std::vector<std::string>{
                "keldaran: BOARD.CFG:4: value 3 (user file) \"USERS.DAT\" is empty; a run refuses "
                "to replace the bulletins with lists of nobody unless --force (is it the board's "
                "user file?)"});

  // The same board without --force: the run must refuse for the reason the listing gave, on the
  // same configuration line.
  const char* argv[] = {"keldaran", "BOARD.CFG"};
  ScreenModel screen;
  Messages run_messages;
  EXPECT_EQ(run_keldaran(parse_command_line(2, argv), &files, &screen, &run_messages), 1);
  EXPECT_EQ(run_messages.lines(),
            std::vector<std::string>{
                "keldaran: BOARD.CFG:4: refused to publish: value 3 (user file) \"USERS.DAT\" is "
                "empty, so the bulletins would list nobody; no bulletin was replaced (is it the "
                "board's user file? --force publishes the empty lists)"});
  EXPECT_FALSE(files.exists("D.ANS"));

  // Uses the same file system again, so the "created" expected below also shows that neither the
  // listing nor the refused run left a D.ANS behind.
  const char* forced[] = {"keldaran", "--force", "BOARD.CFG"};
  Messages forced_messages;
  EXPECT_EQ(run_keldaran(parse_command_line(3, forced), &files, &screen, &forced_messages), 0);
  EXPECT_EQ(forced_messages.lines(),
            (std::vector<std::string>{
                "keldaran: BOARD.CFG:4: value 3 (user file) \"USERS.DAT\" is empty, so the "
                "bulletins list nobody; published as it stands, as --force asks",
                "keldaran: 0 users read, 0 donators listed, 0 excluded; created \"D.ANS\""}));
  EXPECT_TRUE(files.exists("D.ANS"));
}

TEST(List, FailsAsARunWouldWithoutItsInputs) {
  struct Case {
    const char* what;
    bool with_config, with_users;
    // The value npos means that no read is made to fail.
    size_t failing_read;
    std::string message_start;
  };
  const Case cases[] = {
      {"no configuration", false, true, std::string::npos,
       "keldaran: cannot open the configuration file \"BOARD.CFG\""},
      {"no user file", true, false, std::string::npos,
       "keldaran: BOARD.CFG:4: cannot open the user file \"USERS.DAT\""},
      {"a user file that cannot be read to its end", true, true, 400,
       "keldaran: BOARD.CFG:4: cannot read the user file \"USERS.DAT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    if (c.with_config) files.put("BOARD.CFG", config_text());
    if (c.with_users)
      files.put("USERS.DAT", user_record_bytes("ANN", 0, 5) + user_record_bytes("BOB", 0, 5));
    // Set only when asked for, so that the first two cases fail at opening and only the third
    // while the user file is read.
    if (c.failing_read != std::string::npos) files.failing_reads["USERS.DAT"] = c.failing_read;
    std::string report;
    Messages messages;
    EXPECT_EQ(run_list("BOARD.CFG", &files, &report, &messages), 1);
    // Even a failure in the middle of the scan must leave the report empty, since a partial list
    // could be taken for a whole one.
    EXPECT_EQ(report, "");
    // One failure gives one message: the listing stops there, with no warnings or later failures
    // added.
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_EQ(messages.lines()[0].rfind(c.message_start, 0), 0u) << messages.lines()[0];
  }
}

// Each byte that a JSON string may not hold as it is: the quote, the
// backslash and the control characters; the rest, UTF-8 letters among
// them, stand as they are.
TEST(List, JsonStringsEscapeWhatJsonRequires) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"Lou \"LF\"", "\"Lou \\\"LF\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {std::string("\x00\x01\x1F", 3), "\"\\u0000\\u0001\\u001F\""},
      {"tab\there\nline", "\"tab\\u0009here\\u000Aline\""},
      {"Ren\xC3\xA9 \xE2\x96\x88 \x7F", "\"Ren\xC3\xA9 \xE2\x96\x88 \x7F\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.json;
}

}  // namespace
