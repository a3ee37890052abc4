// The colours of the RIP bulletin: the 16-colour palette of a RIPscrip
// terminal, and the palette indices made from the configured ANSI colour
// numbers.
#ifndef KELDARAN_BULLETINS_RIP_PALETTE_H_
#define KELDARAN_BULLETINS_RIP_PALETTE_H_

#include <cstdint>

#include "config/config.h"

// Fills |rip_colour| (30 entries, each 0 to 15) from |colour_code|, walking
// the entries by their values: an attribute 0 or 1 takes the entry after it
// as its foreground, a background 40 to 47 stands alone. A converted colour
// lands at the index of the value it came from; every other entry is 0.
void map_rip_colours(const int16_t colour_code[COLOUR_CODE_COUNT],
                     int16_t rip_colour[COLOUR_CODE_COUNT]);

// The name of palette index |index|, 0 to 15: "black", "blue", ...,
// "bright white"; "?" for any other number.
const char* rip_palette_name(int index);

#endif  // KELDARAN_BULLETINS_RIP_PALETTE_H_
