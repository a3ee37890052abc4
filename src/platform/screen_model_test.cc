/*
 * Writes to a fresh in-memory screen in each case and reads back its cursor, cells or row text. A
 * last test compares the escape sequences that pc_colour_sequence gives for PC colour numbers.
 */
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include "platform/terminal_console.h"

namespace {

TEST(ScreenModel, TextControlsActAsOnThePcConsole) {
  struct Case {
    const char* what;
    int column, row;
    const char* text;
    int end_column, end_row;
    int check_column, check_row;
    char expected;
  };
  // Each row gives the start, the text, the cursor afterwards and one cell to look at. In the LF
  // case "ab" fills columns 5 and 6, the line feed keeps column 7, and X lands at column 7 of row
  // 4.
  const Case cases[] = {
      {"plain text advances", 5, 3, "abc", 8, 3, 7, 3, 'c'},
      {"BEL writes nothing", 5, 3, "a\ab", 7, 3, 6, 3, 'b'},
      {"CR goes to column 1", 5, 3, "abc\rX", 2, 3, 1, 3, 'X'},
      {"LF goes down in the same column", 5, 3, "ab\nX", 8, 4, 7, 4, 'X'},
      {"CR LF starts the next row", 5, 3, "ab\r\nX", 2, 4, 1, 4, 'X'},
      {"the last column wraps at once", 79, 3, "ab", 1, 4, 80, 3, 'b'},
      {"wrapped text goes on at column 1", 80, 3, "ab", 2, 4, 1, 4, 'b'},
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    screen.place_cursor(c.column, c.row);
    screen.write_text(c.text);
    EXPECT_EQ(screen.cursor_column(), c.end_column) << c.what;
    EXPECT_EQ(screen.cursor_row(), c.end_row) << c.what;
    EXPECT_EQ(screen.cell(c.check_column, c.check_row).character, c.expected) << c.what;
  }
}

TEST(ScreenModel, ColourChangesForegroundAndBlinkOnly) {
  ScreenModel screen;
  // 142 is 128 for blink plus colour 14.
  screen.set_colour(142);
  screen.write_text("A");
  screen.set_colour(12);
  screen.write_text("B");
  EXPECT_EQ(screen.cell(1, 1).colour, 142);
  EXPECT_EQ(screen.cell(2, 1).colour, 12);
  // Background bits in the number (red, 0x40) are no part of a text colour.
  screen.set_colour(0x40 | 12);
  screen.write_text("C");
  EXPECT_EQ(screen.cell(3, 1).colour, 12);
}

TEST(ScreenModel, ClearToEndOfRowKeepsTheCursor) {
  ScreenModel screen;
  screen.write_text("0123456789");
  screen.place_cursor(4, 1);
  screen.clear_to_end_of_row();
  EXPECT_EQ(screen.row_text(1), "012");
  EXPECT_EQ(screen.cursor_column(), 4);
}

TEST(ScreenModel, BottomRowScrolls) {
  ScreenModel screen;
  screen.write_text("top");
  screen.place_cursor(1, CONSOLE_ROWS);
  screen.write_text("bottom\r\nnew");
  // The line feed on the bottom row moves "bottom" up by one and pushes "top" off the screen,
  // which leaves row 1 blank.
  EXPECT_EQ(screen.row_text(CONSOLE_ROWS - 1), "bottom");
  EXPECT_EQ(screen.row_text(CONSOLE_ROWS), "new");
  EXPECT_EQ(screen.row_text(1), "");
}

TEST(PcColourSequence, MapsPcNumbersToAnsi) {
  struct Case {
    int colour;
    const char* sequence;
  };
  // PC colour numbers put blue in bit 0 and red in bit 2; ANSI the reverse.
  const Case cases[] = {
      {0, "\033[25;30m"},  {1, "\033[25;34m"},  {4, "\033[25;31m"},  {7, "\033[25;37m"},
      {12, "\033[25;91m"}, {14, "\033[25;93m"}, {15, "\033[25;97m"}, {142, "\033[5;93m"},
  };
  // Colour 4 is binary 100, which reversed is 1 and gives 31. From 8 up the base is 90, so 12
  // gives 91. 142 adds blink to 14, which turns the leading 25 into 5.
  for (const Case& c : cases) EXPECT_EQ(pc_colour_sequence(c.colour), c.sequence) << c.colour;
}

}  // namespace
