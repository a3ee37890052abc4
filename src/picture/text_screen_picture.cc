/*
 * Turns a grid of character cells into a picture file in two steps: the cells are painted into a
 * palette-index image, then that image is written out and the caller's text and messages are
 * filled in. One entry point feeds raw bytes into a fresh grid and hands it to the other, which
 * takes a grid already fed. Both therefore name, write and report alike.
 */
#include "picture/text_screen_picture.h"

#include <algorithm>
#include <utility>

#include "config/config_check.h"
#include "picture/font_8x16.h"
#include "picture/picture_file.h"
#include "platform/format_text.h"

namespace {

// The palette index of each ANSI colour 0-7 (black, red, green, yellow,
// blue, magenta, cyan, white): the PC's palette has blue in bit 0 and red
// in bit 2, the other way round.
constexpr uint8_t PALETTE_INDEX[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t BRIGHT = 8;
constexpr uint8_t LIGHT_GREY = 7;
constexpr uint8_t BLACK = 0;

// The terminal's own colour is tested first, as it is a marker and not a colour number. Colour 9
// gives 9 % 8 = 1, so index 4, and with BRIGHT 12, light red.
uint8_t palette_index(int8_t colour, uint8_t terminal_colour) {
  if (colour == TERMINAL_COLOUR) return terminal_colour;
  return static_cast<uint8_t>(PALETTE_INDEX[colour % 8] | (colour >= 8 ? BRIGHT : 0));
}

}  // namespace

ScreenPicture draw_text_screen(const BulletinPicture& picture) {
  int rows = std::min(picture.row_count(), TEXT_PICTURE_ROWS_MAX);
  // An empty bulletin still gives one blank row, 640 x 16, so the image never has zero height.
  ScreenPicture screen(PICTURE_COLUMNS * CELL_WIDTH, std::max(rows, 1) * CELL_HEIGHT);
  for (int row = 0; row < rows; row++) {
    const PictureCell* cells = picture.row(row);
    for (int column = 0; column < PICTURE_COLUMNS; column++) {
      const PictureCell& cell = cells[column];
      uint8_t foreground = palette_index(cell.foreground, LIGHT_GREY);
      uint8_t background = palette_index(cell.background, BLACK);
      // Bold comes before the swap, so in a reversed bold cell the brightened colour ends up as
      // the background.
      if (cell.attributes & BOLD) foreground |= BRIGHT;
      if (cell.attributes & REVERSE) std::swap(foreground, background);
      for (int y = 0; y < CELL_HEIGHT; y++) {
        uint8_t bits = FONT_8X16[cell.character][y];
        // Row 2, column 3, y 5 starts at (2 * 16 + 5) * 640 + 3 * 8 = 23704.
        uint8_t* pixel = &screen.pixels[static_cast<size_t>(row * CELL_HEIGHT + y) * screen.width +
                                        column * CELL_WIDTH];
        for (int x = 0; x < CELL_WIDTH; x++) {
          pixel[x] = bits & (0x80 >> x) ? foreground : background;
        }
      }
    }
  }
  return screen;
}

void text_picture_keeping(BulletinPicture* picture) {
  picture->keep_scrolled_rows(TEXT_PICTURE_ROWS_MAX);
}

bool draw_text_screen_picture(const std::string& bytes, const char* bulletin_path,
                              std::string* text, Messages* messages, const char* picture_stem) {
  BulletinPicture picture;
  // Set before feeding, so that surplus rows are not held while the bytes are read.
  text_picture_keeping(&picture);
  picture.feed(bytes.data(), bytes.size());
  return write_text_screen_picture(picture, bulletin_path, text, messages, picture_stem);
}

bool write_text_screen_picture(const BulletinPicture& picture, const char* bulletin_path,
                               std::string* text, Messages* messages, const char* picture_stem) {
  std::string name = picture_stem != nullptr ? picture_stem : file_name_of(bulletin_path);
  // Also catches an empty |picture_stem|, not only a path without a file name.
  if (name.empty()) name = "bulletin";
  std::string path = name + "." + PICTURE_FILE_EXTENSION;
  std::string error;
  if (!write_picture_file(draw_text_screen(picture), path, &error)) {
    messages->add("%s", error.c_str());
    return false;
  }
  *text += format_text("%s: %s\n", visible_text(bulletin_path).c_str(),
                       visible_text(path.c_str()).c_str());
  if (picture.row_count() > TEXT_PICTURE_ROWS_MAX) {
    messages->add("%s: the picture holds the first %d of its %d rows",
                  visible_text(bulletin_path).c_str(), TEXT_PICTURE_ROWS_MAX, picture.row_count());
  }
  return true;
}
