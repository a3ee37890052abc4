#include "bulletins/rip_palette.h"

#include "config/config_values.h"

namespace {

// RIPscrip palette index of each ANSI colour 0-7: the palette swaps the red
// and blue bits against ANSI, and keeps the bright forms at 8 to 15.
constexpr int16_t NORMAL_INDEX[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int16_t BRIGHT_INDEX[8] = {8, 12, 10, 14, 9, 13, 11, 15};

// The palette in its own order: the PC's, with blue in bit 0.
const char* const PALETTE_NAMES[16] = {
    "black",      "blue",           "green",     "cyan",         "red",          "magenta",
    "brown",      "light grey",     "dark grey", "bright blue",  "bright green", "bright cyan",
    "bright red", "bright magenta", "yellow",    "bright white",
};

}  // namespace

void map_rip_colours(const int16_t colour_code[COLOUR_CODE_COUNT],
                     int16_t rip_colour[COLOUR_CODE_COUNT]) {
  for (int i = 0; i < COLOUR_CODE_COUNT; i++) rip_colour[i] = 0;
  // The walk goes by what each value is, not by the role its position has,
  // so a scheme with a line missing or out of place still converts what it
  // can; a converted colour lands at the index of the value it came from.
  const ColourRange& foregrounds = *colour_range(ValueKind::FOREGROUND);
  const ColourRange& backgrounds = *colour_range(ValueKind::BACKGROUND);
  int i = 0;
  while (i < COLOUR_CODE_COUNT) {
    int16_t value = colour_code[i];
    if (colour_fits(ValueKind::ATTRIBUTE, value)) {
      // A last attribute has no foreground after it.
      if (i == COLOUR_CODE_COUNT - 1) break;
      i++;
      int16_t foreground = colour_code[i];
      if (colour_fits(ValueKind::FOREGROUND, foreground)) {
        const int16_t* index = value == 0 ? NORMAL_INDEX : BRIGHT_INDEX;
        rip_colour[i] = index[foreground - foregrounds.low];
      }
    } else if (colour_fits(ValueKind::BACKGROUND, value)) {
      rip_colour[i] = NORMAL_INDEX[value - backgrounds.low];
    }
    i++;
  }
}

const char* rip_palette_name(int index) {
  return index >= 0 && index < 16 ? PALETTE_NAMES[index] : "?";
}
