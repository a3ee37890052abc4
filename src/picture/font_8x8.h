// The 8 x 8 glyphs of code page 437 that the RIP pictures draw text in: a
// VGA console font standing in for the terminal's own 8 x 8 font.
#ifndef KELDARAN_PICTURE_FONT_8X8_H_
#define KELDARAN_PICTURE_FONT_8X8_H_

#include <cstdint>

// FONT_8X8[byte][row]: the eight rows of |byte|'s glyph, top first; bit 7
// is the glyph's left column.
extern const uint8_t FONT_8X8[256][8];

#endif  // KELDARAN_PICTURE_FONT_8X8_H_
