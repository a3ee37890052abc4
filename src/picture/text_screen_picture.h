// Pictures of what a caller's 80-column PC text screen shows of an ANSI or
// ASCII bulletin: the cells of its BulletinPicture drawn in the VGA text
// mode's 8 x 16 font and its 16 colours.
#ifndef KELDARAN_PICTURE_TEXT_SCREEN_PICTURE_H_
#define KELDARAN_PICTURE_TEXT_SCREEN_PICTURE_H_

#include <string>

#include "picture/bulletin_picture.h"
#include "picture/rip_scene.h"
#include "platform/messages.h"

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
// The rows a picture holds at most: 32,000 pixels, 20 MB while it is drawn.
constexpr int TEXT_PICTURE_ROWS_MAX = 2000;

// The rows of |picture| (those scrolled off the top too), at most
// TEXT_PICTURE_ROWS_MAX from the first, 640 pixels wide and 16 high each;
// at least one row. A cell is its background colour with
// its glyph in its foreground colour, as the PC shows them: the bold
// attribute brightens one of the eight base colours, reverse swaps the
// two, the terminal's own colours are light grey on black; blinking is
// drawn steady and underlining not at all, as on a colour screen.
ScreenPicture draw_text_screen(const BulletinPicture& picture);

// What --show --picture and --preview --picture call for an ANSI or ASCII
// bulletin: draws |bytes|, the bulletin whose path is |bulletin_path|, and
// writes the picture into the current directory, named for the bulletin
// with the picture's extension added ("out/DONORS.ANS" gives
// DONORS.ANS.png); adds to |text| the line "out/DONORS.ANS: DONORS.ANS.png",
// and to |messages| a line when the bulletin has more rows than a picture
// holds. False after a failure, told in |messages|. |picture_stem|, when
// given, is the name instead (name_pictures), the extension still added.
bool draw_text_screen_picture(const std::string& bytes, const char* bulletin_path,
                              std::string* text, Messages* messages,
                              const char* picture_stem = nullptr);

// The same for a picture already fed with the whole bulletin; it need keep
// only the first TEXT_PICTURE_ROWS_MAX rows (text_picture_keeping() makes
// one that keeps no more), so that a long bulletin is read through in
// blocks without its rows being held.
bool write_text_screen_picture(const BulletinPicture& picture, const char* bulletin_path,
                               std::string* text, Messages* messages,
                               const char* picture_stem = nullptr);
// Makes |picture| keep only the rows a text screen picture holds.
void text_picture_keeping(BulletinPicture* picture);

#endif  // KELDARAN_PICTURE_TEXT_SCREEN_PICTURE_H_
