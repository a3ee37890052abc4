// What a caller sees: each bulletin goes through a terminal emulator, and
// the test reads the screen cell by cell, glyph and colours, against the
// picture the bulletin is meant to draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/text_stream.h"
#include "config/config_values.h"
#include "testing/emulated_terminal.h"
#include "testing/memory_file.h"

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr char MARKER = '.';

// A scheme in real colours, every pair in a look of its own (bold or not,
// foreground), so a part drawn in another pair's colours shows: a red
// margin, a blue frame background.
constexpr int16_t SCHEME[COLOUR_CODE_COUNT] = {
    41, 44,         // margin, frame background
    0,  31, 1, 31,  // outer frame: top and left, right and bottom
    0,  32, 1, 32,  // title box
    0,  33, 1, 33,  // left name box
    0,  35, 1, 35,  // right name box
    0,  36, 1, 36,  // footer box
    0,  37,         // title text
    1,  37,         // left names
    0,  30,         // right names
    1,  30,         // footer text
};

std::string write_bulletin(const char* title, const char* header_text, const char* trailer_text,
                           const std::vector<std::string>& names) {
  Config config{};
  snprintf(config.title, sizeof config.title, "%s", title);
  snprintf(config.footer_label, sizeof config.footer_label, "%s", "Donators");
  snprintf(config.header_text, sizeof config.header_text, "%s", header_text);
  snprintf(config.trailer_text, sizeof config.trailer_text, "%s", trailer_text);
  for (int k = 0; k < COLOUR_CODE_COUNT; k++) config.colour_code[k] = SCHEME[k];
  MemoryOutputFile file;
  auto out = std::make_unique<TextStream>(&file);
  AnsiBulletin bulletin(config, out.get());
  bulletin.begin();
  for (const std::string& name : names) bulletin.add_name(name.c_str());
  bulletin.finish(static_cast<uint32_t>(names.size()));
  out->flush();
  return file.bytes();
}

// How a run of cells should look.
enum class Paint {
  MARGIN,     // spaces on the margin background
  PAIR,       // in the colours of a pair on the frame background
  UNTOUCHED,  // the marker the screen held before, in its default colours
  ANY,        // the glyphs only: text of the operator's own
};

struct Segment {
  int first_column;
  std::u32string glyphs;
  Paint paint;
  int pair;  // the entry of the pair's attribute, for Paint::PAIR
};
using Row = std::vector<Segment>;

std::u32string ascii(const std::string& text) { return std::u32string(text.begin(), text.end()); }
std::u32string repeat(int count, char32_t glyph) { return std::u32string(count, glyph); }

Segment margin(int column, int count) { return {column, repeat(count, U' '), Paint::MARGIN, 0}; }
Segment untouched(int column, int count) {
  return {column, repeat(count, MARKER), Paint::UNTOUCHED, 0};
}
Segment pair(int k, int column, const std::u32string& glyphs) {
  return {column, glyphs, Paint::PAIR, k};
}

// A row of the outer frame: three margin cells, the frame from column 4 to
// 76, then columns 77-78 (margin on the top row, left alone below it), and
// margin in 79 and 80.
Row framed(Row inside, bool top_row) {
  Row row = {margin(1, 3)};
  row.insert(row.end(), inside.begin(), inside.end());
  if (top_row) {
    row.push_back(margin(77, 4));
  } else {
    row.push_back(untouched(77, 2));
    row.push_back(margin(79, 2));
  }
  return row;
}

// A box 65 columns wide inside the frame (the title's and the footer's),
// whose edges are drawn by pairs |left| and |right|.
Row wide_box_top(int left, int right) {
  return framed(
      {pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"│  "), pair(left, 7, U"┌" + repeat(65, U'─')),
       pair(right, 73, U"┐  "), pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"│")},
      false);
}
Row wide_box_middle(int left, int text, int right, const std::string& field) {
  return framed({pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"│  "), pair(left, 7, U"│"),
                 pair(text, 8, ascii(field)), pair(right, 73, U"│  "),
                 pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"│")},
                false);
}
Row wide_box_bottom(int left, int right) {
  return framed({pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"│  "), pair(left, 7, U"└"),
                 pair(right, 8, repeat(65, U'─') + U"┘  "),
                 pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"│")},
                false);
}

struct Picture {
  std::string title_field;               // columns 8-72 of the title row
  std::vector<std::string> name_fields;  // each name's 30 columns, in order
  std::string footer_field;              // columns 8-72 of the footer row
};

// The bulletin's rows as the design draws them, from its first row on.
std::vector<Row> expected_rows(const Picture& picture) {
  std::vector<Row> rows;
  rows.push_back({margin(1, 80)});
  rows.push_back(framed({pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"┌" + repeat(71, U'─')),
                         pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"┐")},
                        true));
  rows.push_back(wide_box_top(TITLE_BOX_TOP_LEFT_ATTRIBUTE, TITLE_BOX_RIGHT_BOTTOM_ATTRIBUTE));
  rows.push_back(wide_box_middle(TITLE_BOX_TOP_LEFT_ATTRIBUTE, TITLE_TEXT_ATTRIBUTE,
                                 TITLE_BOX_RIGHT_BOTTOM_ATTRIBUTE, picture.title_field));
  rows.push_back(wide_box_bottom(TITLE_BOX_TOP_LEFT_ATTRIBUTE, TITLE_BOX_RIGHT_BOTTOM_ATTRIBUTE));
  rows.push_back(framed({pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"│ "),
                         pair(LEFT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 6, U"┌" + repeat(32, U'─')),
                         pair(LEFT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE, 39, U"┐ "),
                         pair(RIGHT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 41, U"┌" + repeat(32, U'─')),
                         pair(RIGHT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE, 74, U"┐ "),
                         pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"│")},
                        false));
  const std::vector<std::string>& names = picture.name_fields;
  for (size_t i = 0; i < names.size(); i += 2) {
    Row inside = {pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"│ "),
                  pair(LEFT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 6, U"│ "),
                  pair(LEFT_NAMES_ATTRIBUTE, 8, ascii(names[i] + " ")),
                  pair(LEFT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE, 39, U"│ ")};
    if (i + 1 < names.size()) {
      inside.push_back(pair(RIGHT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 41, U"│ "));
      inside.push_back(pair(RIGHT_NAMES_ATTRIBUTE, 43, ascii(names[i + 1] + " ")));
    } else {
      inside.push_back(pair(RIGHT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 41, U"│" + repeat(32, U' ')));
    }
    inside.push_back(pair(RIGHT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE, 74, U"│ "));
    inside.push_back(pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"│"));
    rows.push_back(framed(inside, false));
  }
  rows.push_back(framed({pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"│ "),
                         pair(LEFT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 6, U"└"),
                         pair(LEFT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE, 7, repeat(32, U'─') + U"┘ "),
                         pair(RIGHT_NAME_BOX_TOP_LEFT_ATTRIBUTE, 41, U"└"),
                         pair(RIGHT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE, 42, repeat(32, U'─') + U"┘ "),
                         pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 76, U"│")},
                        false));
  rows.push_back(wide_box_top(FOOTER_BOX_TOP_LEFT_ATTRIBUTE, FOOTER_BOX_RIGHT_BOTTOM_ATTRIBUTE));
  rows.push_back(wide_box_middle(FOOTER_BOX_TOP_LEFT_ATTRIBUTE, FOOTER_TEXT_ATTRIBUTE,
                                 FOOTER_BOX_RIGHT_BOTTOM_ATTRIBUTE, picture.footer_field));
  rows.push_back(wide_box_bottom(FOOTER_BOX_TOP_LEFT_ATTRIBUTE, FOOTER_BOX_RIGHT_BOTTOM_ATTRIBUTE));
  rows.push_back(framed({pair(OUTER_FRAME_TOP_LEFT_ATTRIBUTE, 4, U"└"),
                         pair(OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE, 5, repeat(71, U'─') + U"┘")},
                        false));
  rows.push_back({margin(1, 9), untouched(10, 69), margin(79, 2)});
  rows.push_back({margin(1, 80)});
  return rows;
}

std::string describe(char32_t glyph) {
  if (glyph < 0x80) return std::string(1, static_cast<char>(glyph));
  char text[16];
  snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(glyph));
  return text;
}

int colour_index(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  return colour.indexed.idx;
}

// Compares one cell; returns what is wrong with it, or nothing.
std::string check_cell(const VTermScreenCell& cell, char32_t glyph, const Segment& segment) {
  std::string wrong;
  char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  if (shown != glyph) wrong += "glyph " + describe(shown) + " for " + describe(glyph) + "; ";
  int foreground = colour_index(cell.fg);
  int background = colour_index(cell.bg);
  switch (segment.paint) {
    case Paint::MARGIN:
      if (background != SCHEME[MARGIN_BACKGROUND] - 40)
        wrong += "background " + std::to_string(background) + "; ";
      break;
    case Paint::PAIR: {
      int16_t attribute = SCHEME[segment.pair];
      int expected_foreground = SCHEME[segment.pair + 1] - 30;
      if (cell.attrs.bold != (attribute == 1))
        wrong += "bold " + std::to_string(cell.attrs.bold) + "; ";
      if (foreground != expected_foreground) {
        wrong += "foreground " + std::to_string(foreground) + " for " +
                 std::to_string(expected_foreground) + "; ";
      }
      if (background != SCHEME[FRAME_BACKGROUND] - 40)
        wrong += "background " + std::to_string(background) + "; ";
      break;
    }
    case Paint::UNTOUCHED:
      if (foreground != -1 || background != -1 || cell.attrs.bold) wrong += "colours changed; ";
      break;
    case Paint::ANY:
      break;
  }
  return wrong;
}

// Checks every cell of |rows|, placed from screen row |first_row| on. Each
// row must describe all 80 columns. Stops reporting after a screenful.
void check_screen(const EmulatedTerminal& terminal, int first_row, const std::vector<Row>& rows) {
  int failures = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    int screen_row = first_row + static_cast<int>(i);
    int next_column = 1;
    for (const Segment& segment : rows[i]) {
      ASSERT_EQ(segment.first_column, next_column) << "the picture of row " << screen_row;
      for (size_t g = 0; g < segment.glyphs.size(); g++) {
        int column = segment.first_column + static_cast<int>(g);
        std::string wrong =
            check_cell(terminal.cell(screen_row, column), segment.glyphs[g], segment);
        if (!wrong.empty() && failures++ < 25) {
          ADD_FAILURE() << "row " << screen_row << ", column " << column << ": " << wrong
                        << (segment.paint == Paint::PAIR
                                ? "in pair " + std::to_string(segment.pair) + "/" +
                                      std::to_string(segment.pair + 1)
                                : std::string());
        }
      }
      next_column += static_cast<int>(segment.glyphs.size());
    }
    ASSERT_EQ(next_column, SCREEN_COLUMNS + 1) << "the picture of row " << screen_row;
  }
  EXPECT_EQ(failures, 0) << "cells that differ";
}

std::string spaces(int count) { return std::string(count, ' '); }

// "Our Donators" is 12 characters: 26 spaces before it, 27 after; the footer
// "N Donators" of a one-digit count is 10: 27 before, 28 after.
const std::string TITLE_FIELD = spaces(26) + "Our Donators" + spaces(27);
std::string one_digit_footer(int count) {
  return spaces(27) + std::to_string(count) + " Donators" + spaces(28);
}
const std::string NAME_30 = "Bartholomew Fitzgerald-Hawkins";

struct ScreenCase {
  const char* shows;
  std::string title;
  std::vector<std::string> names;
  Picture picture;
};

std::vector<ScreenCase> screen_cases() {
  const std::string title_65 = "The Honour Roll of Everyone Who Keeps This Board Going Each Month";
  return {
      {"no donators", "Our Donators", {}, {TITLE_FIELD, {}, one_digit_footer(0)}},
      {"one donator: a blank right box",
       "Our Donators",
       {"Ann"},
       {TITLE_FIELD, {spaces(13) + "Ann" + spaces(14)}, one_digit_footer(1)}},
      {"two donators: one full row",
       "Our Donators",
       {"Ann", "Robert Smith"},
       {TITLE_FIELD,
        {spaces(13) + "Ann" + spaces(14), spaces(9) + "Robert Smith" + spaces(9)},
        one_digit_footer(2)}},
      {"five donators, an empty name and a full 30-character one among them",
       "Our Donators",
       {"A", "", NAME_30, "Bo", "Cy"},
       {TITLE_FIELD,
        {spaces(14) + "A" + spaces(15), spaces(30), NAME_30, spaces(14) + "Bo" + spaces(14),
         spaces(14) + "Cy" + spaces(14)},
        one_digit_footer(5)}},
      {"a title of 65 characters", title_65, {}, {title_65, {}, one_digit_footer(0)}},
      {"10000 donators: the five-digit count still fills the footer field",
       "Our Donators",
       std::vector<std::string>(10000, "Ann"),
       {TITLE_FIELD, std::vector<std::string>(10000, spaces(13) + "Ann" + spaces(14)),
        spaces(25) + "10000 Donators" + spaces(26)}},
  };
}

TEST(AnsiScreen, EveryPartShowsInItsPlaceAndColours) {
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(c.shows);
    std::vector<Row> rows = expected_rows(c.picture);
    ASSERT_EQ(c.picture.title_field.size(), 65u);
    ASSERT_EQ(c.picture.footer_field.size(), 65u);
    // Two rows below the bulletin show that nothing was written there.
    int screen_rows = static_cast<int>(rows.size()) + 2;
    EmulatedTerminal terminal(screen_rows, SCREEN_COLUMNS);
    terminal.fill(MARKER);
    terminal.write_cp437(write_bulletin(c.title.c_str(), "NONE\n", "NONE\n", c.names));
    rows.push_back({untouched(1, 80)});
    rows.push_back({untouched(1, 80)});
    check_screen(terminal, 1, rows);
  }
}

TEST(AnsiScreen, HeaderStandsAboveTheBulletinAndTrailerBelowIt) {
  std::vector<std::string> names = {"Ann", "Robert Smith", "Cy"};
  std::vector<Row> rows =
      expected_rows({TITLE_FIELD,
                     {spaces(13) + "Ann" + spaces(14), spaces(9) + "Robert Smith" + spaces(9),
                      spaces(14) + "Cy" + spaces(14)},
                     one_digit_footer(3)});
  // Row 1 holds the header, then the bulletin, then the trailer's row.
  int screen_rows = 1 + static_cast<int>(rows.size()) + 2;
  EmulatedTerminal terminal(screen_rows, SCREEN_COLUMNS);
  terminal.fill(MARKER);
  terminal.write_cp437(
      write_bulletin("Our Donators", "Thanks to all!\n", "See you online.\n", names));
  rows.insert(rows.begin(), Row{{1, ascii("Thanks to all!"), Paint::ANY, 0}, untouched(15, 66)});
  rows.push_back({{1, ascii("See you online."), Paint::ANY, 0}, untouched(16, 65)});
  rows.push_back({untouched(1, 80)});
  check_screen(terminal, 1, rows);
}

}  // namespace
