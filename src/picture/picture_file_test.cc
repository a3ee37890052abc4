/*
 * Tests the SVG encoder and the drawing of RIP pages into files. The SVG test encodes a made-up
 * picture, paints the rectangles back into a second picture and compares the pixels. The RIP tests
 * run draw_rip_pictures on small scenes, compare the text and messages it gives, and then remove
 * the page files from the current directory. A removal that succeeds proves the page was written,
 * and it clears the names, which the cases share, for the next case.
 */
#include "picture/picture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "picture/rip_pictures.h"

namespace {

// A picture of |width| x |height| with every colour, stretches of one
// colour across and down, and single pixels.
ScreenPicture test_picture(int width, int height) {
  ScreenPicture picture(width, height);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      int colour = (x / 40 + y / 50) % EGA_COLOUR_COUNT;
      // 7 and 13 share no factor with 97, so this picks one pixel in 97 along a row or a column,
      // and no two of them are side by side. Pixel (0, 0) is one: its colour 0 becomes 5.
      if ((x * 7 + y * 13) % 97 == 0) colour = (colour + 5) % EGA_COLOUR_COUNT;
      picture.pixels[y * width + x] = static_cast<uint8_t>(colour);
    }
  }
  return picture;
}

// The palette index of "#rrggbb", or -1.
int palette_index(const char* hex) {
  unsigned red, green, blue;
  if (sscanf(hex, "#%2x%2x%2x", &red, &green, &blue) != 3) return -1;
  for (int i = 0; i < EGA_COLOUR_COUNT; i++) {
    if (EGA_PALETTE[i].red == red && EGA_PALETTE[i].green == green && EGA_PALETTE[i].blue == blue) {
      return i;
    }
  }
  return -1;
}

// Paints the rectangles of an SVG picture of |width| x |height| as the
// encoder writes them, one to a line, in order.
ScreenPicture paint_svg(const std::string& svg, int width, int height) {
  ScreenPicture picture(width, height);
  // 0xFF is no palette index, so a pixel that no rectangle covers makes the comparison with the
  // picture fail.
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF);
  size_t at = 0;
  while ((at = svg.find("<rect", at)) != std::string::npos) {
    int x = 0, y = 0, rect_width = 0, rect_height = 0;
    char fill[8] = {};
    std::string element = svg.substr(at, svg.find('>', at) - at);
    // The background element has no x, so this scan stops with no field read and leaves x and y at
    // 0.
    if (sscanf(element.c_str(),
               "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%7[^\"]\"", &x, &y,
               &rect_width, &rect_height, fill) != 5) {
      // The background: the whole screen.
      EXPECT_EQ(sscanf(element.c_str(), "<rect width=\"%d\" height=\"%d\" fill=\"%7[^\"]\"",
                       &rect_width, &rect_height, fill),
                3)
          << element;
    }
    int colour = palette_index(fill);
    EXPECT_GE(colour, 0) << element;
    // Later rectangles paint over earlier ones, so the background must come first. An unknown
    // colour, -1, is stored as 0xFF and spoils the comparison too.
    for (int row = y; row < y + rect_height; row++) {
      for (int column = x; column < x + rect_width; column++) {
        picture.pixels[row * width + column] = static_cast<uint8_t>(colour);
      }
    }
    at++;
  }
  return picture;
}

TEST(PictureFile, AnSvgPaintedBackEqualsThePicture) {
  struct Size {
    int width, height;
    const char* svg_start;
  };
  // With 350 rows the last blocks of test_picture end with the picture; with 352 new ones begin at
  // row 350 and are cut off after two rows.
  for (Size size :
       {Size{640, 350, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"350\""},
        Size{640, 352, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"352\""}}) {
    ScreenPicture picture = test_picture(size.width, size.height);
    std::string svg;
    encode_svg(picture, &svg);
    EXPECT_EQ(svg.rfind(size.svg_start, 0), 0u) << size.height;
    EXPECT_TRUE(paint_svg(svg, size.width, size.height).pixels == picture.pixels) << size.height;
  }
}

TEST(RipPictures, SayWhereEachPageWentAndWhatTheyLeaveOut) {
  std::string text;
  Messages messages;
  ASSERT_TRUE(draw_rip_pictures("!|*|B00001010\r\n\x10\r\n!|Q00\r\n", "bbs/KELDARAN-TEST.RIP",
                                "KELDARAN-TEST", PageRange(), &text, &messages));
  std::string extension = PICTURE_FILE_EXTENSION;
  EXPECT_EQ(text, "bbs/KELDARAN-TEST.RIP, page 1: KELDARAN-TEST-page1." + extension +
                      "\nbbs/KELDARAN-TEST.RIP, page 2: KELDARAN-TEST-page2." + extension + "\n");
  EXPECT_EQ(messages.text(),
            "keldaran: bbs/KELDARAN-TEST.RIP:3: command |Q is not one these pictures draw; left "
            "out\nkeldaran: bbs/KELDARAN-TEST.RIP: 2 pages; pictures of them all, in the current "
            "directory: KELDARAN-TEST-page1." +
                extension + " to KELDARAN-TEST-page2." + extension + "\n");
  for (const char* page : {"KELDARAN-TEST-page1.", "KELDARAN-TEST-page2."}) {
    EXPECT_EQ(std::remove((page + extension).c_str()), 0) << page << extension;
  }
}

// The pages drawn of a bulletin, by default and as asked, and the line
// that tells how many there are; the pages not drawn are written nowhere.
TEST(RipPictures, DrawThePagesAskedForAndTellHowManyThereAre) {
  const std::string EXTENSION = std::string(".") + PICTURE_FILE_EXTENSION;
  auto scene_of = [](int pages) {
    std::string scene = "!|*|B00001010\r\n";
    for (int page = 1; page < pages; page++) scene += "\x10\r\n";
    return scene;
  };
  struct Case {
    int pages;  // in the file
    PageRange asked;
    std::string told;  // the line after "keldaran: X.RIP: "
    bool success;
  };
  const std::string MORE = " or --pages=all draws more)";
  // When pages remain after the last one drawn, the message offers them: 51-60 after the first 50
  // of 60, or just 5 after page 4 of 5. Pages before the range are not offered. A range that runs
  // past the end succeeds if one of its pages exists, so 4 to 9 of 5 does and 6 to 9 does not.
  const Case cases[] = {
      {1, {}, "1 page; its picture, in the current directory: T-page1.png", true},
      {5,
       {},
       "5 pages; pictures of them all, in the current directory: "
       "T-page1.png to T-page5.png",
       true},
      {60,
       {},
       "60 pages; pictures of the first 50 only, in the current directory: "
       "T-page1.png to T-page50.png (--pages=51-60" +
           MORE,
       true},
      {5,
       {2, 3, true},
       "5 pages; pictures of pages 2 to 3, in the current directory: "
       "T-page2.png to T-page3.png (--pages=4-5" +
           MORE,
       true},
      {5,
       {4, 4, true},
       "5 pages; pictures of page 4, in the current directory: "
       "T-page4.png (--pages=5" +
           MORE,
       true},
      {5,
       {4, 9, true},
       "5 pages; pictures of pages 4 to 5, in the current directory: "
       "T-page4.png to T-page5.png; pages 6 to 9 are not in it",
       true},
      {5,
       {1, SIZE_MAX, true},
       "5 pages; pictures of them all, in the current "
       "directory: T-page1.png to T-page5.png",
       true},
      {5, {6, 9, true}, "5 pages; pages 6 to 9 are not in it, so no picture was drawn", false},
      {5, {7, 7, true}, "5 pages; page 7 is not in it, so no picture was drawn", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    std::string text;
    Messages messages;
    EXPECT_EQ(draw_rip_pictures(scene_of(c.pages), "X.RIP", "T", c.asked, &text, &messages),
              c.success);
    std::string told = "keldaran: X.RIP: " + c.told + "\n";
    // The table spells the names with .png. The search resumes after the replacement, because in a
    // PNG build that is .png again and would be found without end.
    for (size_t at = 0; (at = told.find(".png", at)) != std::string::npos;) {
      told.replace(at, 4, EXTENSION);
      at += EXTENSION.size();
    }
    EXPECT_EQ(messages.text(), told);
    std::string drawn, lines;
    // Goes five pages past the end, so that a file for a page the bulletin lacks would be noticed.
    for (int page = 1; page <= c.pages + 5; page++) {
      std::string name = "T-page" + std::to_string(page) + EXTENSION;
      if (std::remove(name.c_str()) != 0) continue;
      drawn += (drawn.empty() ? "" : " ") + std::to_string(page);
      lines += "X.RIP, page " + std::to_string(page) + ": " + name + "\n";
    }
    std::string expected;
    // The range is cut at the bulletin's last page: 4 to 9 of 5 gives "4 5", SIZE_MAX stops at 5,
    // and 6 to 9 gives nothing.
    for (size_t page = c.asked.first; page <= std::min<size_t>(c.asked.last, c.pages); page++) {
      expected += (expected.empty() ? "" : " ") + std::to_string(page);
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(text, lines);
  }
}

}  // namespace
