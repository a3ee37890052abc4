// The 48 values of the configuration file by number (1 to 48, in the order
// of the file): what each one is for, and what kind of value it takes. The
// messages that point the sysop at a value name it this way.
#ifndef KELDARAN_CONFIG_CONFIG_VALUES_H_
#define KELDARAN_CONFIG_CONFIG_VALUES_H_

#include "config/config.h"

constexpr int CONFIG_VALUE_COUNT = 48;
constexpr int USER_FILE_VALUE = 3;
constexpr int ANSI_PATH_VALUE = 4;
constexpr int FIRST_EXCLUSION_VALUE = 7;
constexpr int FIRST_COLOUR_VALUE = 17;
constexpr int HEADER_VALUE = 47;
constexpr int TRAILER_VALUE = 48;

// The 30 entries of the colour scheme (Config::colour_code, and the RIP
// palette indices made from it) by the part of the bulletins each paints.
// Entries 0 and 1 are backgrounds; then come fourteen pairs, an attribute
// at an even entry and its foreground at the odd entry after it. Entry k is
// value FIRST_COLOUR_VALUE + k, whose role config_value_role tells in words.
enum ColourEntry {
  MARGIN_BACKGROUND,
  FRAME_BACKGROUND,
  OUTER_FRAME_TOP_LEFT_ATTRIBUTE,
  OUTER_FRAME_TOP_LEFT_FOREGROUND,
  OUTER_FRAME_RIGHT_BOTTOM_ATTRIBUTE,
  OUTER_FRAME_RIGHT_BOTTOM_FOREGROUND,
  TITLE_BOX_TOP_LEFT_ATTRIBUTE,
  TITLE_BOX_TOP_LEFT_FOREGROUND,
  TITLE_BOX_RIGHT_BOTTOM_ATTRIBUTE,
  TITLE_BOX_RIGHT_BOTTOM_FOREGROUND,
  LEFT_NAME_BOX_TOP_LEFT_ATTRIBUTE,
  LEFT_NAME_BOX_TOP_LEFT_FOREGROUND,
  LEFT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE,
  LEFT_NAME_BOX_RIGHT_BOTTOM_FOREGROUND,
  RIGHT_NAME_BOX_TOP_LEFT_ATTRIBUTE,
  RIGHT_NAME_BOX_TOP_LEFT_FOREGROUND,
  RIGHT_NAME_BOX_RIGHT_BOTTOM_ATTRIBUTE,
  RIGHT_NAME_BOX_RIGHT_BOTTOM_FOREGROUND,
  FOOTER_BOX_TOP_LEFT_ATTRIBUTE,
  FOOTER_BOX_TOP_LEFT_FOREGROUND,
  FOOTER_BOX_RIGHT_BOTTOM_ATTRIBUTE,
  FOOTER_BOX_RIGHT_BOTTOM_FOREGROUND,
  TITLE_TEXT_ATTRIBUTE,
  TITLE_TEXT_FOREGROUND,
  LEFT_NAMES_ATTRIBUTE,
  LEFT_NAMES_FOREGROUND,
  RIGHT_NAMES_ATTRIBUTE,
  RIGHT_NAMES_FOREGROUND,
  FOOTER_TEXT_ATTRIBUTE,
  FOOTER_TEXT_FOREGROUND,
};
static_assert(FOOTER_TEXT_FOREGROUND == COLOUR_CODE_COUNT - 1);

enum class ValueKind {
  TEXT,           // title, footer label
  USER_FILE,      // a path that is only read
  BULLETIN_PATH,  // a path that is written, or NONE
  EXCLUSION_KEY,  // any number
  BACKGROUND,     // colour 40 to 47
  ATTRIBUTE,      // colour 0 or 1
  FOREGROUND,     // colour 30 to 37
  LINE_TEXT,      // header or trailer, kept with its line end
};

struct ConfigValueRole {
  ValueKind kind;
  // "title", "exclusion key 3", "colour 5: outer frame, right and bottom
  // edges, foreground", ...
  const char* role;
};

// The role of value |number|, 1 to 48.
const ConfigValueRole& config_value_role(int number);

// True when a value of |kind| is a number.
bool is_number_kind(ValueKind kind);

// The numbers a kind of colour takes, stated once for the checks, their
// words, the colour names and the RIP palette.
struct ColourRange {
  ValueKind kind;
  int low;
  int high;
  const char* words;  // "a background (40 to 47)"
};

// The range of a colour kind (BACKGROUND, ATTRIBUTE, FOREGROUND); null for
// a kind that is no colour.
const ColourRange* colour_range(ValueKind kind);

// True when |code| is one that a value of |kind| takes: 40 to 47 for a
// background, 0 or 1 for an attribute, 30 to 37 for a foreground; any
// number for the other kinds.
bool colour_fits(ValueKind kind, int code);

// "black", "red", ... for a foreground or background code, "normal" and
// "bright" for attributes 0 and 1; null for a code of no kind.
const char* colour_code_name(int code);

#endif  // KELDARAN_CONFIG_CONFIG_VALUES_H_
