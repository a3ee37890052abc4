#include "picture/rip_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletins/rip_bulletin.h"
#include "picture/font_8x8.h"
#include "testing/whole_bulletin.h"

namespace {

// A scheme whose palette colours are worked out by hand from the ANSI to
// RIP tables, all but two of them distinct, and none of them 8 or 15: the
// dark and bright colours of the button styles, which a bevel would paint.
constexpr int16_t SCHEME[COLOUR_CODE_COUNT] = {42, 44, 0, 31, 0, 33, 0, 35, 0, 36,
                                               0,  37, 1, 31, 1, 34, 1, 32, 1, 36,
                                               1,  35, 1, 33, 0, 32, 0, 35, 0, 36};
constexpr int MARGIN = 2;              // entry 0
constexpr int PANEL = 1;               // entry 1, also every button's face
constexpr int OUTER_TOP_LEFT = 4;      // entry 3
constexpr int OUTER_BOTTOM_RIGHT = 6;  // entry 5
constexpr int TITLE_BOX_TOP_LEFT = 5;  // entry 7
constexpr int TITLE_BOX_BOTTOM_RIGHT = 3;
constexpr int LEFT_BOX_TOP_LEFT = 7;
constexpr int LEFT_BOX_BOTTOM_RIGHT = 12;
constexpr int RIGHT_BOX_TOP_LEFT = 9;
constexpr int RIGHT_BOX_BOTTOM_RIGHT = 10;
constexpr int FOOTER_BOX_TOP_LEFT = 11;
constexpr int FOOTER_BOX_BOTTOM_RIGHT = 13;
constexpr int TITLE_TEXT = 14;  // entry 23, also the command buttons' labels
constexpr int LEFT_NAMES = 2;   // entry 25
constexpr int RIGHT_NAMES = 5;  // entry 27
constexpr int FOOTER_TEXT = 3;  // entry 29

const char TITLE[] = "Friends Of The Board";
const char FOOTER_LABEL[] = "Callers Have Donated";

struct Rect {
  int x0, y0, x1, y1;
};
// The buttons of the scene, corners included.
constexpr Rect TITLE_BUTTON = {50, 48, 570, 56};
constexpr Rect FOOTER_BUTTON = {50, 216, 570, 224};
constexpr Rect ENTER_BUTTON = {33, 251, 176, 270};

Rect name_button(int slot) {
  int x0 = slot % 2 == 0 ? 50 : 330;
  int y0 = 80 + 16 * (slot / 2);
  return {x0, y0, x0 + 240, y0 + 16};
}

// Name n of a board, from 1; the first holds the three bytes the writer
// escapes.
std::string donor_name(int n) {
  if (n == 1) return "Tom|Jerry!\\";
  return "Donor " + std::to_string(n);
}

RipScene scene_of(int donors) {
  Config config = config_with_texts(TITLE, FOOTER_LABEL, "Our thanks:\n", "none\n");
  for (int i = 0; i < COLOUR_CODE_COUNT; i++) config.colour_code[i] = SCHEME[i];
  std::vector<std::string> names;
  for (int n = 1; n <= donors; n++) names.push_back(donor_name(n));
  return draw_rip_scene(write_whole_bulletin<RipBulletin>(config, names, donors));
}

// The button |rect| holds |label| in |colour| in the 8 x 8 font, on a face
// of |surface|, and nothing else. The label is centred on the middle of the
// span from corner to corner, rounded down, its fifth row on that middle.
void expect_button(const ScreenPicture& page, Rect rect, const std::string& label, int colour,
                   int surface, const std::string& what) {
  int text_x = rect.x0 + (rect.x1 - rect.x0) / 2 - 4 * static_cast<int>(label.size());
  int text_y = rect.y0 + (rect.y1 - rect.y0) / 2 + 1 - 4;
  int wrong = 0;
  for (int y = rect.y0; y <= rect.y1; y++) {
    for (int x = rect.x0; x <= rect.x1; x++) {
      int expected = surface;
      int column = x - text_x, row = y - text_y;
      if (column >= 0 && row >= 0 && row < 8 && column < 8 * static_cast<int>(label.size())) {
        unsigned char c = static_cast<unsigned char>(label[column / 8]);
        if (FONT_8X8[c][row] & (0x80 >> (column % 8))) expected = colour;
      }
      if (page.at(x, y) != expected && wrong++ < 3) {
        ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is " << int{page.at(x, y)}
                      << ", not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// No pixel of the bevel colours, bright white and dark grey: no button of
// the scene asks for a bevel.
void expect_no_bevel(const ScreenPicture& page, const std::string& what) {
  int bevel_pixels = 0;
  for (uint8_t pixel : page.pixels) bevel_pixels += pixel == 15 || pixel == 8;
  EXPECT_EQ(bevel_pixels, 0) << what;
}

struct Point {
  int x, y, colour;
  const char* what;
};

// Points of the scene that every page shows alike.
const Point FIXED_POINTS[] = {
    {2, 5, 0, "above the margin, cleared"},
    {2, 10, MARGIN, "margin, top left"},
    {635, 310, MARGIN, "margin, bottom right"},
    {610, 100, 0, "shadow, right of the panel"},
    {300, 290, 0, "shadow, below the panel"},
    {25, 30, PANEL, "panel"},
    {30, 100, OUTER_TOP_LEFT, "outer frame, left edge"},
    {300, 32, OUTER_TOP_LEFT, "outer frame, top edge"},
    {590, 100, OUTER_BOTTOM_RIGHT, "outer frame, right edge"},
    {300, 240, OUTER_BOTTOM_RIGHT, "outer frame, bottom edge"},
    {40, 60, TITLE_BOX_TOP_LEFT, "title box, left edge"},
    {580, 60, TITLE_BOX_BOTTOM_RIGHT, "title box, right edge"},
    {40, 150, LEFT_BOX_TOP_LEFT, "left name box, left edge"},
    {300, 150, LEFT_BOX_BOTTOM_RIGHT, "left name box, right edge"},
    {320, 150, RIGHT_BOX_TOP_LEFT, "right name box, left edge"},
    {580, 150, RIGHT_BOX_BOTTOM_RIGHT, "right name box, right edge"},
    {40, 220, FOOTER_BOX_TOP_LEFT, "footer box, left edge"},
    {580, 220, FOOTER_BOX_BOTTOM_RIGHT, "footer box, right edge"},
    {30, 260, FOOTER_BOX_BOTTOM_RIGHT, "left well, left edge"},
    {180, 260, FOOTER_BOX_TOP_LEFT, "left well, right edge"},
    {31, 260, PANEL, "between the well and the Enter button: no bevel"},
    {32, 260, PANEL, "just left of the Enter button: no bevel"},
    {49, 88, PANEL, "just left of the first name button: no bevel"},
    {100, 79, PANEL, "just above the first name button: no bevel"},
};

struct PagesCase {
  int donors;
  int pages;
  const char* what;
};

class RipScenePages : public testing::TestWithParam<PagesCase> {};

TEST_P(RipScenePages, EachPageShowsTheFrameItsNamesAndTheFooterLast) {
  const PagesCase& test = GetParam();
  RipScene scene = scene_of(test.donors);
  ASSERT_EQ(scene.pages.size(), static_cast<size_t>(test.pages)) << test.what;
  EXPECT_TRUE(scene.reports.empty()) << scene.reports[0].line << ": " << scene.reports[0].what;

  for (int page = 0; page < test.pages; page++) {
    const ScreenPicture& picture = scene.pages[page];
    std::string where = std::string(test.what) + ", page " + std::to_string(page + 1);
    for (const Point& point : FIXED_POINTS) {
      EXPECT_EQ(picture.at(point.x, point.y), point.colour) << where << ": " << point.what;
    }
    expect_no_bevel(picture, where);
    expect_button(picture, TITLE_BUTTON, TITLE, TITLE_TEXT, PANEL, where + ", title");
    expect_button(picture, ENTER_BUTTON, "<E>nter", TITLE_TEXT, PANEL, where + ", Enter");

    // The names of this page, slot by slot; the slots after them are
    // empty panel.
    for (int slot = 0; slot < NAMES_PER_PAGE; slot++) {
      int n = page * NAMES_PER_PAGE + slot + 1;
      std::string label = n <= test.donors ? donor_name(n) : "";
      expect_button(picture, name_button(slot), label, slot % 2 == 0 ? LEFT_NAMES : RIGHT_NAMES,
                    PANEL, where + ", slot " + std::to_string(slot));
    }

    // The footer is drawn at the end, on the last page only.
    bool last = page == test.pages - 1;
    std::string footer = last ? std::to_string(test.donors) + " " + FOOTER_LABEL : "";
    expect_button(picture, FOOTER_BUTTON, footer, FOOTER_TEXT, PANEL, where + ", footer");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RipScenePages,
    testing::Values(PagesCase{1, 1, "one donator: one page"},
                    PagesCase{14, 2, "14: a full page, then a page break and the footer alone"},
                    PagesCase{15, 2, "15: the 15th name at the top left of page 2"},
                    PagesCase{29, 3, "29: two page breaks, the 29th name alone on page 3"}),
    [](const testing::TestParamInfo<PagesCase>& info) {
      return std::to_string(info.param.donors) + "Donators";
    });

// A page after a page break shows nothing of the page before: it is the
// very picture of a board whose only names are the ones of that page, but
// for the count in the footer.
TEST(RipScene, APageAfterAPageBreakShowsNoPixelOfThePageBefore) {
  struct Case {
    int donors;
    int page;
    int alone;  // donators of the board that draws the same page alone
  };
  for (Case test : {Case{14, 1, 0}, Case{15, 1, 1}, Case{29, 2, 1}}) {
    RipScene scene = scene_of(test.donors);
    ASSERT_GT(scene.pages.size(), static_cast<size_t>(test.page));
    const ScreenPicture& page = scene.pages[test.page];
    // The board alone, its names renamed to this page's.
    Config config = config_with_texts(TITLE, FOOTER_LABEL, "Our thanks:\n", "none\n");
    for (int i = 0; i < COLOUR_CODE_COUNT; i++) config.colour_code[i] = SCHEME[i];
    std::vector<std::string> names;
    for (int n = 1; n <= test.alone; n++) names.push_back(donor_name(test.page * 14 + n));
    RipScene alone = draw_rip_scene(write_whole_bulletin<RipBulletin>(config, names, test.donors));
    ASSERT_EQ(alone.pages.size(), 1u);
    int differ = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
      for (int x = 0; x < SCREEN_WIDTH; x++) differ += page.at(x, y) != alone.pages[0].at(x, y);
    }
    EXPECT_EQ(differ, 0) << test.donors << " donators, page " << test.page + 1;
  }
}

// Scenes written by hand, for what the bulletins do not use.
TEST(RipScene, ButtonsHaveABevelOnlyWhenTheirStyleAsksForOne) {
  // Face 1 at (100,100)-(120,110), bevel 2 in bright 15 and dark 8, corners
  // 7; label colour 14. Flags 0200 (base 36) = 512, bevel; 0074 = 256, plain.
  const std::string BEVELLED = "!|*|1B00000200E8020E000F080100000F07000000|1U2S2S3C320000<>X<>\r\n";
  const std::string PLAIN = "!|*|1B0000020074020E000F080100000F07000000|1U2S2S3C320000<>X<>\r\n";
  RipScene bevelled = draw_rip_scene(BEVELLED);
  RipScene plain = draw_rip_scene(PLAIN);
  ASSERT_EQ(bevelled.pages.size(), 1u);
  EXPECT_TRUE(bevelled.reports.empty());
  const ScreenPicture& with = bevelled.pages[0];
  const ScreenPicture& without = plain.pages[0];
  struct Pixel {
    int x, y, bevelled, plain;
    const char* what;
  };
  for (Pixel pixel :
       {Pixel{110, 99, 15, 0, "top band, inner ring"},
        Pixel{110, 98, 15, 0, "top band, outer ring"}, Pixel{110, 97, 0, 0, "above the bevel"},
        Pixel{99, 105, 15, 0, "left band"}, Pixel{121, 105, 8, 0, "right band"},
        Pixel{110, 112, 8, 0, "bottom band, outer ring"}, Pixel{98, 98, 7, 0, "top left corner"},
        Pixel{122, 112, 7, 0, "bottom right corner"}, Pixel{100, 100, 1, 1, "face"}}) {
    EXPECT_EQ(with.at(pixel.x, pixel.y), pixel.bevelled) << "bevelled: " << pixel.what;
    EXPECT_EQ(without.at(pixel.x, pixel.y), pixel.plain) << "plain: " << pixel.what;
  }
}

// How many pixels of |colour| the label cell |cell| holds, the label's
// first cell at (x, y).
int pixels_in_cell(const ScreenPicture& page, int x, int y, int cell, int colour) {
  int count = 0;
  for (int row = 0; row < 8; row++) {
    for (int column = 0; column < 8; column++)
      count += page.at(x + 8 * cell + column, y + row) == colour;
  }
  return count;
}

int glyph_pixels(unsigned char c) {
  int count = 0;
  for (int row = 0; row < 8; row++) count += __builtin_popcount(FONT_8X8[c][row]);
  return count;
}

TEST(RipScene, LabelsAreCentredOnTheMiddleOfTheSpanRoundedDown) {
  // A one-letter label on a face at (100,100). A style of fixed size
  // centres against the pixel past the face, a button's corner against
  // that corner itself.
  struct Case {
    const char* size;  // the style's width and height
    const char* corner;
    int x, y;  // the label's top left
    const char* what;
  };
  const Case CASES[] = {
      {"0000", "3C32", 106, 102, "corner (120,110): spans 20 and 10"},
      {"0000", "3B31", 105, 101, "corner (119,109): spans 19 and 9, rounded down"},
      {"0K0A", "0000", 106, 102, "a style of 20 x 10: the corner past the face"},
  };
  for (const Case& test : CASES) {
    RipScene scene =
        draw_rip_scene(std::string("!|*|1B") + test.size +
                       "020074000E000F080100000F07000000|1U2S2S" + test.corner + "0000<>X<>\r\n");
    ASSERT_EQ(scene.pages.size(), 1u);
    EXPECT_EQ(pixels_in_cell(scene.pages[0], test.x, test.y, 0, 14), glyph_pixels('X'))
        << test.what;
  }
}

TEST(RipScene, AMouseButtonsHotKeyIsDrawnInTheUnderlineColour) {
  // Label colour 15, underline colour 14; flags 0ZM = 1282, a mouse button
  // (1024), and 0074 = 256, a button that is no mouse button.
  struct Case {
    const char* flags;
    const char* flags2;
    const char* hot_key;
    const char* label;
    int highlighted;  // the cell drawn in the underline colour, or -1
    const char* what;
  };
  const Case CASES[] = {
      {"00ZM", "02", "1X", "<E>nter", 1, "E, the second character"},
      {"00ZM", "02", "2B", "<S>top S", 1, "S, only its first occurrence"},
      {"00ZM", "02", "29", "Quit", 0, "Q, the first character"},
      {"00ZM", "00", "1X", "<E>nter", -1, "no highlight asked for"},
      {"0074", "02", "1X", "<E>nter", -1, "not a mouse button"},
      {"00ZM", "02", "2O", "<E>nter", -1, "O, not in the label"},
      {"00ZM", "02", "73", "<E>nter\xFF", -1, "255, any key, no character"},
  };
  for (const Case& test : CASES) {
    RipScene scene = draw_rip_scene(std::string("!|*|1B000002") + test.flags + "000F000F0801" +
                                    "00" + test.flags2 + "0E07000000|1U2S2S3C32" + test.hot_key +
                                    "00<>" + test.label + "<>\r\n");
    ASSERT_EQ(scene.pages.size(), 1u) << test.what;
    const std::string label = test.label;
    int x = 100 + 10 - 4 * static_cast<int>(label.size()), y = 102;
    for (size_t cell = 0; cell < label.size(); cell++) {
      bool hot = static_cast<int>(cell) == test.highlighted;
      int glyph = glyph_pixels(static_cast<unsigned char>(label[cell]));
      EXPECT_EQ(pixels_in_cell(scene.pages[0], x, y, cell, 14), hot ? glyph : 0)
          << test.what << ", cell " << cell;
      EXPECT_EQ(pixels_in_cell(scene.pages[0], x, y, cell, 15), hot ? 0 : glyph)
          << test.what << ", cell " << cell;
    }
  }
}

TEST(RipScene, WhatThePicturesLeaveOutIsReportedByLine) {
  struct Case {
    const char* scene;
    int line;
    const char* report;
    const char* what;
  };
  const Case CASES[] = {
      {"!|*|Q0000|c0F\r\n", 1, "command |Q is not one these pictures draw", "an unknown command"},
      {"text\r\n!|1T00\r\n", 2, "command |1T is not one these pictures draw",
       "an unknown level-1 command, on line 2"},
      {"!|c0\r\n", 1, "\"|c0\" has too few or bad base-36 digits", "a short argument"},
      {"!|L0U0W0U6-\r\n", 1, "\"|L0U0W0U6-\" has too few or bad base-36 digits",
       "a byte that is no digit"},
      {"!|c0G\r\n", 1, "\"|c0G\" has a number out of range", "colour 16"},
      {"!|S0504|B00001010\r\n", 1, "fill pattern 5 is not drawn", "a fill pattern"},
      {"!|=01000001\r\n", 1, "line style 1, thickness 1, is not drawn", "a dotted line"},
      {"!|Y01000100\r\n", 1, "font 1, direction 0, size 1 is not drawn", "a stroked font"},
      {"!|1U000010100000<>X<>\r\n", 1, "no button style has been set", "a button before a style"},
      {"!|1B000002000803\\\r\n0E000F080100000F07000000|1U000010100000<>X<>\r\n", 1,
       "the chisel, recess, hot-key underline, hot icon and centring effects (8) are not drawn",
       "a chiselled button, its style continued on the next line"},
      {"\x1b[1mbold\r\n", 1, "an ANSI escape sequence in text", "colour in text"},
  };
  for (const Case& test : CASES) {
    RipScene scene = draw_rip_scene(test.scene);
    ASSERT_FALSE(scene.reports.empty()) << test.what;
    EXPECT_EQ(scene.reports[0].line, test.line) << test.what;
    EXPECT_NE(scene.reports[0].what.find(test.report), std::string::npos)
        << test.what << ": " << scene.reports[0].what;
  }
  // What is known is not reported.
  EXPECT_TRUE(scene_of(3).reports.empty());
}

TEST(RipScene, AFileOfAnythingElseGivesAFewReports) {
  std::string scene;
  for (int i = 0; i < 200; i++) scene += "!|Q00\r\n";
  RipScene drawn = draw_rip_scene(scene);
  ASSERT_EQ(drawn.reports.size(), SCENE_REPORTS_MAX + 1);
  EXPECT_EQ(drawn.reports[SCENE_REPORTS_MAX - 1].line, 50);
  EXPECT_EQ(drawn.reports.back().what, "and 150 more things the pictures leave out");
}

TEST(RipScene, TextOutsideCommandLinesGoesToTheTextWindow) {
  // The text window is columns 2 to 79 of rows 10 to 42; "Hi" is written
  // at its top left in light grey on black.
  RipScene scene = draw_rip_scene("!|*|w020A271610\r\nHi\r\n");
  ASSERT_EQ(scene.pages.size(), 1u);
  const ScreenPicture& page = scene.pages[0];
  int wrong = 0;
  for (int row = 0; row < 8; row++) {
    for (int column = 0; column < 16; column++) {
      unsigned char c = column < 8 ? 'H' : 'i';
      int expected = FONT_8X8[c][row] & (0x80 >> (column % 8)) ? 7 : 0;
      wrong += page.at(16 + column, 80 + row) != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

// Drawn from blocks of any size, a scene gives the pages and reports it
// gives drawn whole: lines, continued command lines, CR LF pairs and
// escape sequences may be cut anywhere.
TEST(RipScene, BlocksOfAnySizeDrawTheSameScene) {
  const std::string SCENES[] = {
      write_whole_bulletin<RipBulletin>(
          config_with_texts(TITLE, FOOTER_LABEL, "Our thanks:\n", "none\n"),
          {"Ann",  "Bob", "Tom|Jerry!\\", "Dee", "Eve", "Fay", "Gus", "Hal",
           "Ida",  "Jo",  "Kim",          "Lu",  "Mo",  "Ned", "Oz",  "Pat",
           "Quin", "Ray", "Sue",          "Ty",  "Uma", "Vic", "Wes"},
          23),
      "!|1B000002000803\\\r\n0E000F080100000F07000000|1U000010100000<>X<>\r\n",
      "\x1b[1mbo\x10ld\x1b[0m\r\nHi\r\x10\r\n!|Q00\\",
      "!|S0104|B00001010\\\\\r\n\x10\r\n!|S0102|B00000505\\\r\n",
  };
  for (const std::string& scene : SCENES) {
    RipScene whole = draw_rip_scene(scene);
    for (size_t block : {size_t{1}, size_t{2}, size_t{7}}) {
      std::vector<ScreenPicture> pages;
      std::vector<SceneReport> reports;
      RipPageDrawer drawer(
          [&pages](const ScreenPicture& page) {
            pages.push_back(page);
            return true;
          },
          &reports);
      for (size_t at = 0; at < scene.size(); at += block) {
        ASSERT_TRUE(drawer.feed(scene.data() + at, std::min(block, scene.size() - at)));
      }
      ASSERT_TRUE(drawer.finish());
      ASSERT_EQ(pages.size(), whole.pages.size()) << block;
      EXPECT_EQ(drawer.pages_ended(), pages.size());
      for (size_t page = 0; page < pages.size(); page++) {
        EXPECT_TRUE(pages[page].pixels == whole.pages[page].pixels) << block << " " << page;
      }
      ASSERT_EQ(reports.size(), whole.reports.size()) << block;
      for (size_t i = 0; i < reports.size(); i++) {
        EXPECT_EQ(reports[i].line, whole.reports[i].line);
        EXPECT_EQ(reports[i].what, whole.reports[i].what);
      }
    }
  }
  // The cases above hold what they are there for.
  EXPECT_GT(draw_rip_scene(SCENES[0]).pages.size(), 1u);
  EXPECT_EQ(draw_rip_scene(SCENES[2]).pages.size(), 3u);
}

// Pages past the last one asked for are counted, not drawn: no page of
// them is handed on and what they hold is not reported.
TEST(RipScene, PagesPastTheLastDrawnAreOnlyCounted) {
  const std::string SCENE =
      "!|S0104|B00001010\r\n\x10\r\n!|S0102|B00000505\r\n\x10\r\n!|Q00\r\n\x1b[1m\x10\r\n";
  std::vector<ScreenPicture> pages;
  std::vector<SceneReport> reports;
  RipPageDrawer drawer(
      [&pages](const ScreenPicture& page) {
        pages.push_back(page);
        return true;
      },
      &reports, 2);
  ASSERT_TRUE(drawer.feed(SCENE.data(), SCENE.size()));
  ASSERT_TRUE(drawer.finish());
  EXPECT_EQ(drawer.pages_ended(), 4u);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].at(3, 3), 2);
  EXPECT_EQ(pages[1].at(9, 9), 4);
  EXPECT_TRUE(reports.empty()) << reports[0].what;
}

// A command line past COMMAND_LINE_MAX, continued or not, is left out
// whole and told; the text after it is still drawn.
TEST(RipScene, AnEndlessCommandLineIsLeftOut) {
  const std::string LONG(COMMAND_LINE_MAX, 'B');
  for (const std::string& line : {"!|" + LONG + "\r\n", "!|B0000\\\r\n" + LONG + "\r\n"}) {
    RipScene scene = draw_rip_scene(line + "Hi\r\n");
    ASSERT_EQ(scene.reports.size(), 1u);
    EXPECT_EQ(scene.reports[0].line, 1);
    EXPECT_EQ(scene.reports[0].what, "a command line longer than 1048576 bytes is left out");
    ASSERT_EQ(scene.pages.size(), 1u);
    EXPECT_EQ(scene.pages[0].pixels, draw_rip_scene("Hi\r\n").pages[0].pixels);
  }
}
