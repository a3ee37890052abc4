// Fuzzes the picture of a bulletin on arbitrary bytes, as --show meets the
// files of any tool. The input's first byte gives the size of the pieces
// the bytes are fed in (0: all at once). Checks that the picture does not
// depend on where the pieces break, that every cell holds a colour of the
// sixteen or the terminal's own and a known attribute, and that each
// drawing gives one line for each row.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "picture/bulletin_picture.h"
#include "preview/picture_drawing.h"

namespace {

std::unique_ptr<BulletinPicture> picture_in_pieces(const char* bytes, size_t size, size_t piece) {
  auto picture = std::make_unique<BulletinPicture>();
  if (piece == 0) piece = size;
  for (size_t at = 0; at < size; at += piece) picture->feed(bytes + at, std::min(piece, size - at));
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  auto whole = picture_in_pieces(bytes, length, 0);
  auto pieces = picture_in_pieces(bytes, length, data[0]);
  int rows = whole->row_count();
  FUZZ_CHECK(rows >= 0);
  FUZZ_CHECK(pieces->row_count() == rows);
  for (int row = 0; row < rows; row++) {
    for (int column = 0; column < PICTURE_COLUMNS; column++) {
      const PictureCell& cell = whole->row(row)[column];
      FUZZ_CHECK(cell == pieces->row(row)[column]);
      FUZZ_CHECK(cell.foreground >= TERMINAL_COLOUR && cell.foreground < 16);
      FUZZ_CHECK(cell.background >= TERMINAL_COLOUR && cell.background < 16);
      FUZZ_CHECK((cell.attributes & ~(BOLD | UNDERLINE | BLINK | REVERSE)) == 0);
      FUZZ_CHECK(cell.character >= 0x20 && cell.character != 0x7F);
    }
  }
  for (int columns : {0, 60}) {
    for (bool colour : {true, false}) {
      DrawingForm form;
      form.colour = colour;
      form.terminal_columns = columns;
      std::string drawn;
      draw_picture(*whole, form, &drawn);
      FUZZ_CHECK(std::count(drawn.begin(), drawn.end(), '\n') == rows);
    }
  }
  return 0;
}
