#include "picture/bulletin_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<BulletinPicture> picture_of(const std::string& bytes) {
  auto picture = std::make_unique<BulletinPicture>();
  picture->feed(bytes.data(), bytes.size());
  return picture;
}

// The characters of |row| (from 0), trailing blanks removed.
std::string row_text(const BulletinPicture& picture, int row) {
  std::string text;
  for (int column = 0; column < PICTURE_COLUMNS; column++) {
    text += static_cast<char>(picture.row(row)[column].character);
  }
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

TEST(BulletinPicture, FollowsTheBytesAsAnAnsiTerminalDoes) {
  const std::string row_of_79 = std::string(79, '-');
  struct Case {
    const char* what;
    std::string bytes;
    int rows;
    std::string first_row;   // row 0
    std::string second_row;  // row 1
  };
  const Case cases[] = {
      {"CR LF ends a line", "ab\r\ncd\r\n", 2, "ab", "cd"},
      {"a bare LF keeps the column", "ab\ncd", 2, "ab", "  cd"},
      {"BS and BEL", "ab\bX\aY", 1, "aXY", ""},
      {"a tab goes to the next stop of 8", "a\tb", 1, "a       b", ""},
      // As on a PC, the 80th character takes the cursor to the next row at
      // once: the CR LF after it leaves that row empty.
      {"a full row then CR LF", std::string(80, '=') + "\r\nx", 3, std::string(80, '='), ""},
      {"a full row then a CR stays on the next row", std::string(80, '=') + "\rx", 2,
       std::string(80, '='), "x"},
      {"a full row wraps with the next character", std::string(80, '=') + "xy", 2,
       std::string(80, '='), "xy"},
      // The ANSI bulletin's trick: up one row and 79 forward puts the next
      // character in column 80, and the one after it on the next row.
      {"up and 79 forward", row_of_79 + "\r\n\033[A\033[79C#ab", 2, row_of_79 + "#", "ab"},
      {"cursor up stops at the top", "\033[9Aa", 1, "a", ""},
      {"forward stops at the right edge", "\033[200Cab", 2, std::string(79, ' ') + "a", "b"},
      {"a position counts from 1", "\033[2;5Hx\033[Hy", 2, "y", "    x"},
      {"back, and 0 moves as 1", "abc\033[Dx\033[0Dy", 1, "aby", ""},
      {"erase to the end of the row", "abcdef\033[3D\033[K", 1, "abc", ""},
      {"erase the whole screen, then home", "abc\r\ndef\033[2Jx", 1, "x", ""},
      {"save and restore the cursor", "a\033[sbcd\033[uX", 1, "aXcd", ""},
      {"ESC 7 and ESC 8 as well", "a\0337bcd\0338X", 1, "aXcd", ""},
      {"an unknown sequence draws nothing", "a\033[5nb\033[?25lc\033(Bd", 1, "abcd", ""},
      {"an operating system command is no text", "a\033]0;title\ab\033]2;x\033\\c", 1, "abc", ""},
      {"other control bytes show nothing", std::string("a\x01\x0E\x7F\0b", 6), 1, "ab", ""},
      {"code page 437 bytes are characters", "\xDA\xC4\xBF", 1, "\xDA\xC4\xBF", ""},
  };
  for (const Case& c : cases) {
    auto picture = picture_of(c.bytes);
    EXPECT_EQ(picture->row_count(), c.rows) << c.what;
    if (c.rows > 0) {
      EXPECT_EQ(row_text(*picture, 0), c.first_row) << c.what;
    }
    if (c.rows > 1) {
      EXPECT_EQ(row_text(*picture, 1), c.second_row) << c.what;
    }
  }
}

TEST(BulletinPicture, KeepsTheRowsThatScrollOffTheTop) {
  std::string bytes;
  for (int line = 1; line <= 60; line++) bytes += "line " + std::to_string(line) + "\r\n";
  // Cursor up cannot reach back past the top of the screen.
  bytes += "\033[99AX";
  auto picture = picture_of(bytes);
  ASSERT_EQ(picture->row_count(), 60);
  EXPECT_EQ(row_text(*picture, 0), "line 1");
  EXPECT_EQ(row_text(*picture, 59), "line 60");
  // 61 lines went down the screen: 36 scrolled off, and the screen's top
  // row is line 37.
  EXPECT_EQ(row_text(*picture, 36), "Xine 37");
}

// A picture drawn as it goes keeps only some of the rows that scroll off,
// or none, and hands each to its sink as it leaves; it counts them all.
TEST(BulletinPicture, HandsOnTheRowsThatScrollOffAndKeepsAsFewAsAsked) {
  struct Rows : ScrolledRowSink {
    std::vector<std::string> texts;
    void take_row(const PictureCell* cells) override {
      std::string text;
      for (int column = 0; column < 6 && cells[column].character != ' '; column++) {
        text += static_cast<char>(cells[column].character);
      }
      texts.push_back(text);
    }
  };
  std::string bytes;
  for (int line = 1; line <= 60; line++) bytes += "line" + std::to_string(line) + "\r\n";
  for (size_t kept : {size_t{0}, size_t{10}}) {
    Rows rows;
    BulletinPicture picture;
    picture.keep_scrolled_rows(kept, &rows);
    picture.feed(bytes.data(), bytes.size());
    EXPECT_EQ(picture.row_count(), 60);
    ASSERT_EQ(picture.scrolled_row_count(), 36);
    ASSERT_EQ(rows.texts.size(), 36u);
    EXPECT_EQ(rows.texts.front(), "line1");
    EXPECT_EQ(rows.texts.back(), "line36");
    if (kept > 0) {
      EXPECT_EQ(row_text(picture, 9), "line10");
    }
    EXPECT_EQ(row_text(picture, 36), "line37");
    EXPECT_EQ(row_text(picture, 59), "line60");
  }
}

TEST(BulletinPicture, ReadsSequencesSplitAcrossFeeds) {
  const std::string bytes = "\033[1;31mA\033[0m\033[3CB";
  for (size_t cut = 0; cut <= bytes.size(); cut++) {
    BulletinPicture picture;
    picture.feed(bytes.data(), cut);
    picture.feed(bytes.data() + cut, bytes.size() - cut);
    EXPECT_EQ(row_text(picture, 0), "A   B") << "cut at " << cut;
    EXPECT_EQ(picture.row(0)[0].foreground, 1) << "cut at " << cut;
    EXPECT_EQ(picture.row(0)[0].attributes, BOLD) << "cut at " << cut;
  }
}

TEST(BulletinPicture, CellsTakeThePensColours) {
  struct Case {
    const char* what;
    std::string bytes;
    int column;  // from 0
    PictureCell expected;
  };
  const Case cases[] = {
      {"foreground and background", "\033[31;44mx", 0, {'x', 1, 4, 0}},
      {"bright colours", "\033[95;102mx", 0, {'x', 13, 10, 0}},
      {"bold, underline, blink, reverse",
       "\033[1;4;5;7mx",
       0,
       {'x', TERMINAL_COLOUR, TERMINAL_COLOUR, BOLD | UNDERLINE | BLINK | REVERSE}},
      {"each undone on its own",
       "\033[1;4;5;7m\033[22;24;25;27mx",
       0,
       {'x', TERMINAL_COLOUR, TERMINAL_COLOUR, 0}},
      {"reset", "\033[1;31;44m\033[0mx", 0, {'x', -1, -1, 0}},
      {"an empty SGR resets", "\033[1;31m\033[mx", 0, {'x', -1, -1, 0}},
      {"39 and 49: the terminal's own", "\033[31;44m\033[39;49mx", 0, {'x', -1, -1, 0}},
      {"256 colours are skipped whole", "\033[31;38;5;200;1mx", 0, {'x', 1, -1, BOLD}},
      {"RGB colours are skipped whole", "\033[48;2;1;2;3;32mx", 0, {'x', 2, -1, 0}},
      {"an erase takes the colours, not the rest", "\033[1;5;33;41m\033[K", 10, {' ', 3, 1, 0}},
      {"the written cell keeps all", "\033[1;5;33;41mx", 0, {'x', 3, 1, BOLD | BLINK}},
  };
  for (const Case& c : cases) {
    auto picture = picture_of(c.bytes);
    EXPECT_EQ(picture->row(0)[c.column], c.expected) << c.what;
  }
}

TEST(BulletinPicture, ScrolledInRowsAreBlankInThePensColours) {
  std::string bytes = "\033[44m";
  for (int line = 0; line < 25; line++) bytes += "\r\n";
  bytes += "x";
  auto picture = picture_of(bytes);
  // The 25th line feed scrolled the first row off; the new bottom row is
  // blue.
  ASSERT_EQ(picture->row_count(), 26);
  EXPECT_EQ(picture->row(25)[1], (PictureCell{' ', TERMINAL_COLOUR, 4, 0}));
  EXPECT_EQ(picture->row(24)[0], BLANK_CELL);
}

// A row that a scroll brought in at the bottom and nothing wrote is not
// shown: a bulletin that fills the screen and ends with its last row's
// column 80 and a line feed is as tall as one that fits on it.
TEST(BulletinPicture, EndsAtTheLastRowWrittenAfterAScroll) {
  struct Case {
    const char* what;
    int lines;  // rows of text before the last one
    std::string end;
    int rows;
  };
  const Case cases[] = {
      {"fits the screen", 10, "\033[44m" + std::string(80, '#') + "\033[40m\r\n", 11},
      {"scrolls", 40, "\033[44m" + std::string(80, '#') + "\033[40m\r\n", 41},
      {"an erase writes the row", 40, "\r\n\033[44m\033[K", 42},
      {"a character after the scroll", 40, std::string(80, '#') + "\r\nx", 43},
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (int line = 0; line < c.lines; line++) bytes += "line " + std::to_string(line) + "\r\n";
    auto picture = picture_of(bytes + c.end);
    EXPECT_EQ(picture->row_count(), c.rows) << c.what;
  }
}

}  // namespace
