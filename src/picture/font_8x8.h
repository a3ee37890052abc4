// The 8 x 8 glyphs of code page 437 that the RIP pictures draw text in: the
// VGA BIOS's 8 x 8 font, with the letters drawn as RIP terminals draw them
// (tools/make_font.py says where each glyph comes from).
#ifndef KELDARAN_PICTURE_FONT_8X8_H_
#define KELDARAN_PICTURE_FONT_8X8_H_

#include <cstdint>

// FONT_8X8[byte][row]: the eight rows of |byte|'s glyph, top first; bit 7
// is the glyph's left column.
extern const uint8_t FONT_8X8[256][8];

#endif  // KELDARAN_PICTURE_FONT_8X8_H_
