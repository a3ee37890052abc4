/*
 * Checks the drawing of text screens pixel by pixel against the 8 x 16 font, then the file and the
 * lines that go with it. The drawing tests feed bytes to a BulletinPicture and look at the
 * ScreenPicture in memory; the last two also call draw_text_screen_picture, which writes into the
 * current directory, so they remove the file it leaves.
 */
#include "picture/text_screen_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "picture/font_8x16.h"
#include "picture/picture_file.h"

namespace {

// The cell at |row|, |column| of |screen| is |character| in |foreground|
// on |background|, pixel for pixel.
void expect_cell(const ScreenPicture& screen, int row, int column, unsigned char character,
                 int foreground, int background, const char* what) {
  // Counting the wrong pixels gives one failure for a bad cell instead of up to 128.
  int wrong = 0;
  for (int y = 0; y < CELL_HEIGHT; y++) {
    for (int x = 0; x < CELL_WIDTH; x++) {
      int expected = FONT_8X16[character][y] & (0x80 >> x) ? foreground : background;
      wrong += screen.at(column * CELL_WIDTH + x, row * CELL_HEIGHT + y) != expected;
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(TextScreenPicture, EachCellIsItsGlyphInItsColoursAsAPcShowsThem) {
  struct Case {
    const char* bytes;
    unsigned char character;
    int foreground, background;
    const char* what;
  };
  // The colours expected are palette indexes, not ANSI numbers: in 1;33;44 yellow 3 becomes 6, and
  // 14 with bold, while blue 4 becomes 1.
  const Case CASES[] = {
      {"A", 'A', 7, 0, "the terminal's own colours: light grey on black"},
      {"\033[1;33;44mA", 'A', 14, 1, "bold yellow on blue: ANSI's red and blue bits swapped"},
      {"\033[31;47mA", 'A', 4, 7, "red on white"},
      {"\033[91mA", 'A', 12, 0, "a bright foreground (SGR 91)"},
      {"\033[7;32mA", 'A', 0, 2, "reverse: the colours swapped"},
      {"\033[5;36mA", 'A', 3, 0, "blinking drawn steady"},
      {"\xDA", 0xDA, 7, 0, "a box character of code page 437"},
  };
  for (const Case& test : CASES) {
    BulletinPicture picture;
    picture.feed(test.bytes, strlen(test.bytes));
    ScreenPicture screen = draw_text_screen(picture);
    EXPECT_EQ(screen.width, 640) << test.what;
    EXPECT_EQ(screen.height, 16) << test.what;
    expect_cell(screen, 0, 0, test.character, test.foreground, test.background, test.what);
    // The cell after the character was never written, so it must keep the terminal's colours
    // whatever the sequence before it set.
    expect_cell(screen, 0, 1, ' ', 7, 0, test.what);
  }
}

TEST(TextScreenPicture, HasARowOfSixteenPixelsForEachRowOfTheBulletin) {
  BulletinPicture picture;
  const char BYTES[] = "one\r\ntwo\r\n\033[1;31mthree";
  // The 1 taken off leaves out the string's closing zero byte, which would otherwise be fed as a
  // character.
  picture.feed(BYTES, sizeof BYTES - 1);
  ScreenPicture screen = draw_text_screen(picture);
  EXPECT_EQ(screen.height, 3 * CELL_HEIGHT);
  expect_cell(screen, 1, 0, 't', 7, 0, "row 2");
  // Rows and columns count from 0, so this is the last letter of "three"; red is 4, and bold makes
  // it 12.
  expect_cell(screen, 2, 4, 'e', 12, 0, "row 3, bold red");
  // Nothing to show: still one blank row.
  EXPECT_EQ(draw_text_screen(BulletinPicture()).height, CELL_HEIGHT);
}

TEST(TextScreenPicture, HoldsAtMostItsRowsAndSaysSo) {
  std::string bytes;
  // Five rows past the limit, so the picture must stop at 2000 rows, 32,000 pixels high.
  for (int i = 0; i < TEXT_PICTURE_ROWS_MAX + 5; i++) bytes += "row\r\n";
  BulletinPicture picture;
  picture.feed(bytes.data(), bytes.size());
  EXPECT_EQ(draw_text_screen(picture).height, TEXT_PICTURE_ROWS_MAX * CELL_HEIGHT);
  std::string text;
  Messages messages;
  // Leaving rows out is not a failure: the result is true and the message alone tells of it.
  ASSERT_TRUE(draw_text_screen_picture(bytes, "KELDARAN-LONG.ASC", &text, &messages));
  EXPECT_EQ(messages.text(),
            "keldaran: KELDARAN-LONG.ASC: the picture holds the first 2000 of its " +
                std::to_string(picture.row_count()) + " rows\n");
  std::remove((std::string("KELDARAN-LONG.ASC.") + PICTURE_FILE_EXTENSION).c_str());
}

TEST(TextScreenPicture, IsWrittenNamedForTheBulletin) {
  std::string text;
  Messages messages;
  ASSERT_TRUE(draw_text_screen_picture("Hello\r\n", "bbs/KELDARAN-TEST.ANS", &text, &messages))
      << messages.text();
  std::string name = std::string("KELDARAN-TEST.ANS.") + PICTURE_FILE_EXTENSION;
  EXPECT_EQ(text, "bbs/KELDARAN-TEST.ANS: " + name + "\n");
  // The removal succeeds only if the file exists under that name, without the "bbs/" of the
  // bulletin's path.
  EXPECT_EQ(std::remove(name.c_str()), 0) << name;
}

}  // namespace
