/*
 * Feeds bytes to a BulletinPicture, draws it with draw_picture and compares the whole output,
 * sequences and line ends included. The cases sit in one table, each with its own form and a fresh
 * picture.
 */
#include "preview/picture_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "picture/bulletin_picture.h"

namespace {

std::unique_ptr<BulletinPicture> picture_of(const std::string& bytes) {
  auto picture = std::make_unique<BulletinPicture>();
  picture->feed(bytes.data(), bytes.size());
  return picture;
}

TEST(PictureDrawing, DrawsEachRowAsALineInItsColours) {
  struct Case {
    const char* what;
    std::string bytes;
    DrawingForm form;
    std::string expected;
  };
  // Each form gives colour, then terminal width. Width 60 is under the picture's 80 columns, so
  // the lone a is followed by 79 blanks; width 0 means unknown, and blanks at the end are still
  // dropped.
  const Case cases[] = {
      {"plain text, no sequence", "ab\r\n\r\ncd", {true, 80}, "ab\n\ncd\n"},
      {"a colour, reset at the line's end",
       "\033[31ma\033[0mb",
       {true, 80},
       "\033[0;31ma\033[0mb\n"},
      {"bold brightens a base colour and is not drawn",
       "\033[1;34;47mx",
       {true, 80},
       "\033[0;94;47mx\033[0m\n"},
      {"bold stays on the terminal's own colour", "\033[1mx", {true, 80}, "\033[0;1mx\033[0m\n"},
      {"blink, underline and reverse",
       "\033[4;5;7;101mx",
       {true, 80},
       "\033[0;4;5;7;101mx\033[0m\n"},
      {"coloured blanks at the end are drawn", "a\033[44m  ", {true, 80}, "a\033[0;44m  \033[0m\n"},
      {"without colour, blanks at the end go",
       "a\033[44m  \r\n\xC4",
       {false, 80},
       "a\n\xE2\x94\x80\n"},
      {"on a narrow terminal a row is drawn whole",
       "a",
       {false, 60},
       "a" + std::string(79, ' ') + "\n"},
      {"code page 437 as UTF-8", "\xDA\xBA\x01", {true, 0}, "\xE2\x94\x8C\xE2\x95\x91\n"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and what names the failing case.
  for (const Case& c : cases) {
    auto picture = picture_of(c.bytes);
    std::string drawn;
    draw_picture(*picture, c.form, &drawn);
    EXPECT_EQ(drawn, c.expected) << c.what;
  }
}

}  // namespace
