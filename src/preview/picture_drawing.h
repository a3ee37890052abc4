// Draws a BulletinPicture on the sysop's terminal, whatever its width: each
// row of the picture becomes one line of UTF-8 text, with the select graphic
// rendition sequences that give its cells their colours, so that nothing
// depends on the terminal wrapping at 80 columns as a caller's does.
#ifndef KELDARAN_PREVIEW_PICTURE_DRAWING_H_
#define KELDARAN_PREVIEW_PICTURE_DRAWING_H_

#include <string>
#include <vector>

#include "picture/bulletin_picture.h"

struct DrawingForm {
  // With colour, every cell in its colours; without, plain UTF-8 text with
  // the blanks at the ends of the lines left out.
  bool colour = true;
  // The width of the terminal drawn on, 0 when it is not known. On a
  // terminal narrower than the picture (shown through a pager that scrolls
  // sideways) every row is drawn at its full 80 columns, so that each row
  // shows its colours out to column 80.
  int terminal_columns = 0;
  // --picture: the ANSI and ASCII bulletins are written as pictures of a
  // PC's text screen (draw_text_screen_picture) instead.
  bool pictures = false;
};

// Appends the picture's rows to |out|, each ending in "\n" with the colours
// reset before it. A bright colour (the bold attribute on one of the eight
// base colours, as a PC screen shows it) is drawn as the bright colour
// itself, so that a terminal that shows bold as a heavier font still shows
// the caller's colours.
void draw_picture(const BulletinPicture& picture, const DrawingForm& form, std::string* out);

// Draws rows one at a time as draw_picture() does, for a picture drawn as
// its rows scroll off: each look's sequence is made once and kept.
class PictureDrawer {
 public:
  explicit PictureDrawer(const DrawingForm& form);
  // Appends the drawing of |row| (|PICTURE_COLUMNS| cells) to |out|.
  void draw_row(const PictureCell* row, std::string* out);

 private:
  DrawingForm form_;
  std::vector<std::string> looks_;
};

#endif  // KELDARAN_PREVIEW_PICTURE_DRAWING_H_
