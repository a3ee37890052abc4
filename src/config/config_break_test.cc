/*
 * Runs find_config_break on whole configuration texts held in memory. A table applies hand-made
 * edits to one known good file and pins down the verdict, the line and the exact message. The last
 * test builds random good files, slips one line at each of their 48 values in four ways, and loads
 * every result again: a slip passes when it is refused, changes no value, or is warned of at the
 * header or trailer, with one exception counted apart. All texts pass through load_config, whose
 * ConfigSource is what gets judged, so a change in the loader can fail these tests too.
 */
#include "config/config_break.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/config_check.h"
#include "config/none_text.h"
#include "testing/config_lines.h"
#include "testing/memory_file.h"

namespace {

// The example board's values, one to a line after a comment, so that
// line N + 1 holds value N.
std::vector<std::string> clean_lines() {
  std::vector<std::string> lines = clean_config_lines();
  lines.insert(lines.begin(), "; a board");
  return lines;
}

// One edit of the clean file and the answer expected for it. The texts in |what| are compared
// whole, so rewording a message in the code under test means changing them here as well.
struct BreakCase {
  const char* shows;
  std::vector<int> deleted;                        // lines, counted from 1, last first
  std::vector<std::pair<int, std::string>> added;  // a line put before line N
  std::vector<std::pair<int, std::string>> changed;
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
      {"an empty exclusion key, read as 0, and a word among the colours",
       {},
       {},
       {{9, " "}, {30, "bright"}},
       true,
       30,
       "value 29 (colour 12: left name box, right and bottom edges, attribute) \"bright\" is not "
       "a number"},
      {"two numbers swapped: a key with a key, a pair's attribute with its foreground",
       {},
       {},
       {{9, "1"}, {8, "255"}, {20, "36"}, {21, "1"}},
       false,
       0,
       ""},
      {"no number at the start, whatever follows: refused as text",
       {},
       {},
       {{9, "+-5"}, {10, "--5"}, {11, "- 5"}, {12, "x5"}},
       true,
       9,
       "value 8 (exclusion key 2) \"+-5\" is not a number; 3 more numbers' places after it hold "
       "text"},
      {"a number that begins a file name",
       {},
       {},
       {{12, "2.RIP"}},
       true,
       12,
       "value 11 (exclusion key 5) \"2.RIP\" is not a number"},
      {"a number after its digits only slips a finger: read as the number",
       {},
       {},
       {{12, "4l"}, {13, "12 red"}, {14, "1.5"}},
       false,
       0,
       ""},
      {"a blank background",
       {},
       {},
       {{18, ""}},
       true,
       18,
       "value 17 (colour 0: margin background) is empty, read as 0, which is not a background (40 "
       "to 47)"},
      {"a number line added before the header",
       {},
       {{48, "37"}},
       {},
       true,
       47,
       "the values look moved down one place from somewhere between value 46 (line 47) and "
       "value 47 (line 48) on, as if a line had been added there"},
      {"the header doubled",
       {},
       {{48, "Our thanks to:"}},
       {},
       true,
       50,
       "the line holds a value after value 48, as if lines had been added above it"},
      {"the ANSI and ASCII paths swapped",
       {},
       {},
       {{5, "DONORS.ASC"}, {6, "DONORS.ANS"}},
       true,
       5,
       "value 4 (ANSI bulletin) \"DONORS.ASC\" and value 5 (ASCII bulletin) \"DONORS.ANS\" "
       "look swapped: each names a file of the other's form"},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<std::string> lines = clean_lines();
    for (const auto& [line, text] : c.changed) lines[line - 1] = text;
    for (int line : c.deleted) lines.erase(lines.begin() + (line - 1));
    for (const auto& [line, text] : c.added) lines.insert(lines.begin() + (line - 1), text);
    std::string text;
    // Every line gets a line end, the last one too, so no case depends on how the loader treats an
    // unfinished line.
    for (const std::string& line : lines) text += line + "\n";
    MemoryInputFile file(text);
    Config config;
    auto source = std::make_unique<ConfigSource>();
    ASSERT_TRUE(load_config(&file, &config, source.get(), true));
    // Starts out as what a sound file's case expects, so for those cases the checks below also
    // fail if the function returns false but leaves another line or message behind.
    ConfigBreak found = {0, ""};
    EXPECT_EQ(find_config_break(*source, &found), c.broken);
    EXPECT_EQ(found.line, c.line);
    EXPECT_EQ(found.what, c.what);
  }
}

TEST(ConfigBreakTest, AnEmptyFile) {
  MemoryInputFile file("");
  Config config;
  auto source = std::make_unique<ConfigSource>();
  ASSERT_TRUE(load_config(&file, &config, source.get(), true));
  ConfigBreak found = {0, ""};
  EXPECT_TRUE(find_config_break(*source, &found));
  EXPECT_EQ(found.what, "the file holds no value at all");
}

// The values two configurations give, field by field.
bool same_values(const Config& a, const Config& b) {
  // strcmp stops at the terminator, so bytes left over behind a shorter text make no difference,
  // while the two number arrays are compared whole. A field added to Config has to be added here,
  // or a slip that changes only that field counts as harmless.
  return strcmp(a.title, b.title) == 0 && strcmp(a.footer_label, b.footer_label) == 0 &&
         strcmp(a.user_file, b.user_file) == 0 && strcmp(a.ansi_path, b.ansi_path) == 0 &&
         strcmp(a.ascii_path, b.ascii_path) == 0 && strcmp(a.rip_path, b.rip_path) == 0 &&
         memcmp(a.excluded, b.excluded, sizeof a.excluded) == 0 &&
         memcmp(a.colour_code, b.colour_code, sizeof a.colour_code) == 0 &&
         strcmp(a.header_text, b.header_text) == 0 && strcmp(a.trailer_text, b.trailer_text) == 0;
}

// A configuration as a run would use it, with the record of where its values stood; load() fills
// the two together, and the checks below need both from the same text.
struct Loaded {
  Config config;
  std::unique_ptr<ConfigSource> source = std::make_unique<ConfigSource>();
};

// ASSERT_TRUE needs a function that returns void, so the result goes out through |loaded|. A
// failed load ends this function only; the calling test goes on.
void load(const std::string& text, Loaded* loaded) {
  MemoryInputFile file(text);
  ASSERT_TRUE(load_config(&file, &loaded->config, loaded->source.get(), true));
}

// Sound configurations of many shapes, drawn from a fixed seed: texts that
// are words, paths or nothing, NONE where a bulletin is not wanted, any
// keys, colours of their kinds, an empty or NONE header and trailer, and
// blank lines, comments or a Ctrl-Z after the last value. Every slip at
// every value is refused, or gives the very values of the sound file, or
// moves only the header and the trailer and is warned of.
TEST(ConfigBreakTest, EverySlipOfAnySoundFileIsRefusedOrHarmless) {
  // The standard fixes what mt19937 yields for a seed, and the draws use % instead of a library
  // distribution, so the boards are the same on every platform. One draw more or less anywhere
  // changes all that follow.
  std::mt19937 random(25);
  auto pick = [&](const std::vector<std::string>& choices) {
    return choices[random() % choices.size()];
  };
  // Both ends are included: number(40, 47) adds a remainder of 0 to 7 to 40.
  auto number = [&](int low, int high) {
    return std::to_string(low + static_cast<int>(random() % (high - low + 1)));
  };
  // Each slip ends in one of these four counts or in a failure, so in a passing run they add up to
  // 80 boards * 48 values * 4 slips = 15360.
  int refused = 0, same = 0, warned = 0, one_empty_line_less = 0;
  for (int board = 0; board < 80; board++) {
    std::vector<std::string> lines;
    lines.push_back(pick({"Friends Of The Board", "Donors", "", "2024 Supporters", "A"}));
    lines.push_back(pick({"Callers Have Donated", "donators", "", "Kind Souls This Year"}));
    lines.push_back(pick({"CALLERS.DAT", "C:\\BBS\\USERS.DAT", "users", "/srv/bbs/USERS"}));
    lines.push_back(pick({"DONORS.ANS", "NONE", "bul/list.txt", "D.ANS"}));
    lines.push_back(pick({"DONORS.ASC", "NONE", "bul/plain", "D.ASC"}));
    lines.push_back(pick({"DONORS.RIP", "NONE", "D.RIP"}));
    for (int key = 0; key < 10; key++) {
      // number() runs while the list is being built, so each key takes two draws even when another
      // choice is picked.
      lines.push_back(pick({"1", "255", "0", "-3", "32767", "10", number(0, 9999)}));
    }
    lines.push_back(number(40, 47));
    lines.push_back(number(40, 47));
    // The six texts, ten keys, two backgrounds, 14 pairs and two closing texts make 6 + 10 + 2 +
    // 28 + 2 = 48 values; the pairs are values 19 to 46.
    for (int pair = 0; pair < 14; pair++) {
      lines.push_back(number(0, 1));
      lines.push_back(number(30, 37));
    }
    lines.push_back(pick({"Our thanks to:", "none", "", "NONE", "  Thanks to all  "}));
    lines.push_back(pick({"none", "", "Bye!", "NONE", "See you on the board"}));
    // The Ctrl-Z and the 255 are two literals because a hex escape takes in every hex digit after
    // it: written as one, the digits 255 would become part of the escape.
    std::string tail = pick({"", "\n", "\n\n", "; the end\n",
                             "\x1A"
                             "255\n"});
    std::string new_number = pick({"1", "0", "36", "44", "255", "-1", "7"});
    // A comment here and there, as sysops keep them.
    std::vector<std::string> commented;
    // No value drawn above begins with ";", which lets the search for a value's line below tell
    // the notes from the values by their first character.
    for (size_t i = 0; i < lines.size(); i++) {
      if (random() % 8 == 0) commented.push_back("; a note");
      commented.push_back(lines[i]);
    }
    auto text_of = [&](const std::vector<std::string>& file_lines) {
      std::string text;
      for (const std::string& line : file_lines) text += line + "\n";
      return text + tail;
    };
    Loaded sound;
    load(text_of(commented), &sound);
    ConfigBreak found = {0, ""};
    // The board must pass before it is slipped; otherwise a refusal further down would prove
    // nothing about the slip.
    ASSERT_FALSE(find_config_break(*sound.source, &found)) << text_of(commented) << found.what;

    for (int value = 1; value <= 48; value++) {
      int line = 0;
      // Leaves in |line| the index, from 0, of the line that holds |value|. With a note before
      // value 1, value 1 is at index 1. An empty line counts as a value, since [0] of an empty
      // string is '\0' and not ";".
      for (int seen = 0; line < static_cast<int>(commented.size()); line++) {
        if (commented[line][0] != ';' && ++seen == value) break;
      }
      for (int slip = 0; slip < 4; slip++) {
        std::vector<std::string> slipped = commented;
        // Slip 0 deletes the line, 1 doubles it, 2 puts an empty line before it and 3 a number.
        // The first entry only keeps the indices equal to the slip and is never inserted.
        const std::string inserted[] = {"", slipped[line], "", new_number};
        if (slip == 0) {
          slipped.erase(slipped.begin() + line);
        } else {
          slipped.insert(slipped.begin() + line, inserted[slip]);
        }
        Loaded loaded;
        load(text_of(slipped), &loaded);
        if (find_config_break(*loaded.source, &found)) {
          refused++;
          continue;
        }
        // A slip can change nothing: when an empty trailer is deleted and the tail is one blank
        // line, that blank line becomes value 48.
        if (same_values(loaded.config, sound.config)) {
          same++;
          continue;
        }
        // Looks for the names that value_name() builds, so a change to its format or to these two
        // roles' names must be made here too.
        bool told = false;
        for (const ConfigWarning& warning :
             check_config(loaded.config, *loaded.source, nullptr, CheckScope::RUN)) {
          if (warning.text.find("value 47 (header)") != std::string::npos ||
              warning.text.find("value 48 (trailer)") != std::string::npos) {
            told = true;
          }
        }
        // A warning excuses only a slip made at the header or the trailer. A slip at an earlier
        // value that gets past the refusal is a failure even if one of these warnings shows up.
        if (value >= 47 && told) {
          warned++;
          continue;
        }
        // The one slip no shape tells: a NONE header doubled over an empty
        // trailer reads as a sound NONE and NONE, and only the empty line
        // the trailer wrote is gone.
        if (value == 47 && slip == 1 && is_none_text(sound.config.header_text) &&
            strcmp(sound.config.trailer_text, "\n") == 0 &&
            strcmp(loaded.config.trailer_text, sound.config.header_text) == 0) {
          one_empty_line_less++;
          continue;
        }
        // ADD_FAILURE does not end the test, so one run lists every slip that gets through, each
        // with its whole text.
        ADD_FAILURE() << "board " << board << ", value " << value << ", slip " << slip
                      << ", published wrong:\n"
                      << text_of(slipped);
      }
    }
  }
  // For the reader of the log only; no check depends on how the slips divide among the counts.
  printf("%d refused, %d the same values, %d warned, %d an empty trailer less\n", refused, same,
         warned, one_empty_line_less);
}

}  // namespace
