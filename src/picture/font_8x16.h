// The 8 x 16 glyphs of code page 437 that the pictures of text screens draw
// in: the VGA text mode's font, libansilove's IBM PC 80 x 25 font, as
// ansilove draws it (tools/make_font.py says more).
#ifndef KELDARAN_PICTURE_FONT_8X16_H_
#define KELDARAN_PICTURE_FONT_8X16_H_

#include <cstdint>

// FONT_8X16[byte][row]: the sixteen rows of |byte|'s glyph, top first; bit
// 7 is the glyph's left column.
extern const uint8_t FONT_8X16[256][16];

#endif  // KELDARAN_PICTURE_FONT_8X16_H_
