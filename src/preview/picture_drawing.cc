/*
 * Turns rows of picture cells into lines of terminal text. draw_row carries a pen, the look last
 * sent, along the row and sends a sequence only where a cell's look differs from it. The sequences
 * come from a table in the drawer, filled by append_look, so drawing a whole picture through one
 * PictureDrawer shares them between its rows.
 */
#include "preview/picture_drawing.h"

#include <cstdio>
#include <vector>

#include "platform/cp437.h"

namespace {

// The look of a cell as one select graphic rendition sequence, from the
// terminal's defaults.
void append_look(const PictureCell& cell, std::string* out) {
  char sequence[48];
  int foreground = cell.foreground;
  unsigned attributes = cell.attributes;
  // Bold on colour 4 gives 12, sent as 90 + 12 - 8 = 94. The bold bit is then dropped for any
  // foreground that is set, so ;1 goes out only with a negative one.
  if (foreground >= 0 && foreground < 8 && (attributes & BOLD) != 0) foreground += 8;
  if (foreground >= 0) attributes &= ~BOLD;
  int length = snprintf(sequence, sizeof sequence, "\033[0%s%s%s%s",
                        (attributes & BOLD) ? ";1" : "", (attributes & UNDERLINE) ? ";4" : "",
                        (attributes & BLINK) ? ";5" : "", (attributes & REVERSE) ? ";7" : "");
  if (foreground >= 0) {
    length += snprintf(sequence + length, sizeof sequence - length, ";%d",
                       foreground < 8 ? 30 + foreground : 90 + foreground - 8);
  }
  if (cell.background >= 0) {
    length += snprintf(sequence + length, sizeof sequence - length, ";%d",
                       cell.background < 8 ? 40 + cell.background : 100 + cell.background - 8);
  }
  out->append(sequence, static_cast<size_t>(length));
  *out += 'm';
}

bool same_look(const PictureCell& a, const PictureCell& b) {
  return a.foreground == b.foreground && a.background == b.background &&
         a.attributes == b.attributes;
}

}  // namespace

// A bulletin has few looks and changes between them many times a row:
// each sequence is made once, when first needed.
constexpr int COLOURS = 17;  // TERMINAL_COLOUR and the sixteen

PictureDrawer::PictureDrawer(const DrawingForm& form)
    : form_(form), looks_(COLOURS * COLOURS * 16) {}

void PictureDrawer::draw_row(const PictureCell* row, std::string* out) {
  bool narrow = form_.terminal_columns > 0 && form_.terminal_columns < PICTURE_COLUMNS;
  char glyph[4];
  int end = PICTURE_COLUMNS;
  if (!narrow) {
    // Without colour a blank is a blank, whatever its colours.
    while (end > 0 && (form_.colour ? row[end - 1] == BLANK_CELL : row[end - 1].character == ' ')) {
      end--;
    }
  }
  PictureCell pen = BLANK_CELL;
  for (int column = 0; column < end; column++) {
    const PictureCell& cell = row[column];
    if (form_.colour && !same_look(cell, pen)) {
      // Colours must lie in -1 to 15, or the index leaves its slot: foreground 1 on background -1
      // without attributes is (2 * 17 + 0) * 16 = 544. An empty string marks a look not made yet.
      std::string& look = looks_[((cell.foreground + 1) * COLOURS + cell.background + 1) * 16 +
                                 (cell.attributes & 15)];
      if (look.empty()) append_look(cell, &look);
      *out += look;
      pen = cell;
    }
    out->append(glyph, static_cast<size_t>(cp437_to_utf8(cell.character, glyph)));
  }
  // Without colour the pen stays at BLANK_CELL, so no reset is sent.
  if (!same_look(pen, BLANK_CELL)) *out += "\033[0m";
  *out += '\n';
}

void draw_picture(const BulletinPicture& picture, const DrawingForm& form, std::string* out) {
  PictureDrawer drawer(form);
  for (int index = 0; index < picture.row_count(); index++) {
    drawer.draw_row(picture.row(index), out);
  }
}
