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

// True when |code| is one that a value of |kind| takes: 40 to 47 for a
// background, 0 or 1 for an attribute, 30 to 37 for a foreground; any
// number for the other kinds.
bool colour_fits(ValueKind kind, int code);

// "black", "red", ... for a foreground or background code, "normal" and
// "bright" for attributes 0 and 1; null for a code of no kind.
const char* colour_code_name(int code);

// The name of RIPscrip palette index |index|, 0 to 15: "black", "blue", ...,
// "bright white".
const char* rip_palette_name(int index);

#endif  // KELDARAN_CONFIG_CONFIG_VALUES_H_
