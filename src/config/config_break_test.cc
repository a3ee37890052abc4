/*
 * Makes whole and broken configurations by editing a clean list of lines, loads each from memory
 * and holds find_config_break's answer against the expected one. Each case goes through
 * load_config, so the line numbers judged are those the loader records and not hand-made ones.
 * Messages are compared word for word, so a change to their wording must be made here too.
 */
#include "config/config_break.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/config_lines.h"
#include "testing/memory_file.h"

namespace {

// The example board's values, one to a line after a comment, so that
// line N + 1 holds value N.
std::vector<std::string> clean_lines() {
  std::vector<std::string> lines = clean_config_lines();
  // The comment takes up a line but gives no value, so line and value numbers differ by one and a
  // message that mixes them up fails.
  lines.insert(lines.begin(), "; a board");
  return lines;
}

// One edited copy of the clean lines and the answer it must give. Changes are made first, then
// deletions, then additions: |changed| counts the lines of the clean file, |added| those left
// after the deletions.
struct BreakCase {
  const char* shows;
  std::vector<int> deleted;                        // lines, counted from 1, last first
  std::vector<std::pair<int, std::string>> added;  // a line put before line N
  std::vector<std::pair<int, std::string>> changed;
  // When this is false, |line| and |what| are 0 and empty, as |found| is before the call.
  bool broken;
  int line;
  std::string what;
};

TEST(ConfigBreakTest, SaysWhereTheValuesMoved) {
  const BreakCase cases[] = {
      {"the clean file", {}, {}, {}, false, 0, ""},
      {"an unusual but whole file: a path for a title, a blank header",
       {},
       {},
       {{2, "A.DAT"}, {48, ""}},
       false,
       0,
       ""},
      {"a bulletin's line deleted",
       {5},
       {},
       {},
       true,
       5,
       "the values look moved up one place from value 4 (line 5) on, as if a line were missing "
       "there"},
      {"the title's line deleted",
       {2},
       {},
       {},
       true,
       2,
       "the values look moved up one place from somewhere between value 1 (line 2) and value 2 "
       "(line 3) on, as if a line were missing there"},
      {"an exclusion key's line deleted",
       {10},
       {},
       {},
       true,
       8,
       "the values look moved up one place from somewhere between value 7 (line 8) and value 18 "
       "(line 19) on, as if a line were missing there"},
      {"a colour's line deleted",
       {24},
       {},
       {},
       true,
       24,
       "the values look moved up one place from value 23 (line 24) on, as if a line were "
       "missing there"},
      // Two lines of the alternating attributes and foregrounds keep the
      // rest in step: only the header and trailer land out of place.
      {"two colour lines deleted",
       {25, 24},
       {},
       {},
       true,
       20,
       "the values look moved up two places from somewhere between value 19 (line 20) and value "
       "45 (line 46) on, as if lines were missing there"},
      {"a blank line added after the title",
       {},
       {{3, ""}},
       {},
       true,
       3,
       "the values look moved down one place from value 2 (line 3) on, as if a line had been "
       "added there"},
      {"a blank line added among the colours",
       {},
       {{30, ""}},
       {},
       true,
       30,
       "the values look moved down one place from value 29 (line 30) on, as if a line had been "
       "added there"},
      {"the trailer's line deleted",
       {49},
       {},
       {},
       true,
       48,
       "the file ends after 47 of the 48 values"},
      {"a word in a number's place",
       {},
       {},
       {{21, "red"}},
       true,
       21,
       "value 20 (colour 3: outer frame, top and left edges, foreground) \"red\" is not a number"},
      {"an empty exclusion key and a word",
       {},
       {},
       {{9, " "}, {30, "bright"}},
       true,
       9,
       "value 8 (exclusion key 2) is empty; 1 more number after it holds no digit"},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<std::string> lines = clean_lines();
    for (const auto& [line, text] : c.changed) lines[line - 1] = text;
    for (int line : c.deleted) lines.erase(lines.begin() + (line - 1));
    for (const auto& [line, text] : c.added) lines.insert(lines.begin() + (line - 1), text);
    std::string text;
    // The last line gets its line end too, so no case is also one of a line cut short.
    for (const std::string& line : lines) text += line + "\n";
    MemoryInputFile file(text);
    Config config;
    auto source = std::make_unique<ConfigSource>();
    ASSERT_TRUE(load_config(&file, &config, source.get(), true));
    ConfigBreak found = {0, ""};
    EXPECT_EQ(find_config_break(*source, &found), c.broken);
    EXPECT_EQ(found.line, c.line);
    EXPECT_EQ(found.what, c.what);
  }
}

// A file without a value still loads; the break is found afterwards from the ConfigSource, and has
// a message of its own instead of the count of values found.
TEST(ConfigBreakTest, AnEmptyFile) {
  MemoryInputFile file("");
  Config config;
  auto source = std::make_unique<ConfigSource>();
  ASSERT_TRUE(load_config(&file, &config, source.get(), true));
  ConfigBreak found = {0, ""};
  EXPECT_TRUE(find_config_break(*source, &found));
  EXPECT_EQ(found.what, "the file holds no value at all");
}

}  // namespace
