/*
 * Answers from constant tables what a value of the configuration file is for and which numbers it
 * may take. A value's number leads to its role and kind, the kind leads to a colour range or to
 * none, and the range decides whether a code fits. The way back, from a bare code to its colour's
 * name, works without the kind because the ranges do not overlap. Nothing here changes at run
 * time, so the functions can be called in any order.
 */
#include "config/config_values.h"

namespace {

// The position is the value's number less one, so the order must stay that in which load_config
// reads the file. An entry left out at the end would still compile and leave a role with a null
// text.
const ConfigValueRole ROLES[CONFIG_VALUE_COUNT] = {
    {ValueKind::TEXT, "title"},
    {ValueKind::TEXT, "footer label"},
    {ValueKind::USER_FILE, "user file"},
    {ValueKind::BULLETIN_PATH, "ANSI bulletin"},
    {ValueKind::BULLETIN_PATH, "ASCII bulletin"},
    {ValueKind::BULLETIN_PATH, "RIP bulletin"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 1"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 2"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 3"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 4"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 5"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 6"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 7"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 8"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 9"},
    {ValueKind::EXCLUSION_KEY, "exclusion key 10"},
    {ValueKind::BACKGROUND, "colour 0: margin background"},
    {ValueKind::BACKGROUND, "colour 1: frame background"},
    {ValueKind::ATTRIBUTE, "colour 2: outer frame, top and left edges, attribute"},
    {ValueKind::FOREGROUND, "colour 3: outer frame, top and left edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 4: outer frame, right and bottom edges, attribute"},
    {ValueKind::FOREGROUND, "colour 5: outer frame, right and bottom edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 6: title box, top and left edges, attribute"},
    {ValueKind::FOREGROUND, "colour 7: title box, top and left edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 8: title box, right and bottom edges, attribute"},
    {ValueKind::FOREGROUND, "colour 9: title box, right and bottom edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 10: left name box, top and left edges, attribute"},
    {ValueKind::FOREGROUND, "colour 11: left name box, top and left edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 12: left name box, right and bottom edges, attribute"},
    {ValueKind::FOREGROUND, "colour 13: left name box, right and bottom edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 14: right name box, top and left edges, attribute"},
    {ValueKind::FOREGROUND, "colour 15: right name box, top and left edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 16: right name box, right and bottom edges, attribute"},
    {ValueKind::FOREGROUND, "colour 17: right name box, right and bottom edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 18: footer box, top and left edges, attribute"},
    {ValueKind::FOREGROUND, "colour 19: footer box, top and left edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 20: footer box, right and bottom edges, attribute"},
    {ValueKind::FOREGROUND, "colour 21: footer box, right and bottom edges, foreground"},
    {ValueKind::ATTRIBUTE, "colour 22: title text, attribute"},
    {ValueKind::FOREGROUND, "colour 23: title text, foreground"},
    {ValueKind::ATTRIBUTE, "colour 24: left-column names, attribute"},
    {ValueKind::FOREGROUND, "colour 25: left-column names, foreground"},
    {ValueKind::ATTRIBUTE, "colour 26: right-column names, attribute"},
    {ValueKind::FOREGROUND, "colour 27: right-column names, foreground"},
    {ValueKind::ATTRIBUTE, "colour 28: footer text, attribute"},
    {ValueKind::FOREGROUND, "colour 29: footer text, foreground"},
    {ValueKind::LINE_TEXT, "header"},
    {ValueKind::LINE_TEXT, "trailer"},
};

// No code may lie in two ranges, as colour_code_name takes the first that holds it. The words
// carry their article because they follow "is not" in a warning.
const ColourRange COLOUR_RANGES[] = {
    {ValueKind::BACKGROUND, 40, 47, "a background (40 to 47)"},
    {ValueKind::ATTRIBUTE, 0, 1, "an attribute (0 or 1)"},
    {ValueKind::FOREGROUND, 30, 37, "a foreground (30 to 37)"},
};

// The eight colours of a background or foreground range, from its low end.
const char* const ANSI_COLOUR_NAMES[8] = {"black", "red",     "green", "yellow",
                                          "blue",  "magenta", "cyan",  "white"};

}  // namespace

// Value 3 is ROLES[2], the user file. The number must be 1 to 48; it is not checked. The reference
// points into the table and stays valid for the whole run.
const ConfigValueRole& config_value_role(int number) { return ROLES[number - 1]; }

bool is_number_kind(ValueKind kind) {
  // Exclusion keys are numbers without a range, so this list is wider than COLOUR_RANGES, and a
  // new kind of number has to be added here by hand.
  return kind == ValueKind::EXCLUSION_KEY || kind == ValueKind::BACKGROUND ||
         kind == ValueKind::ATTRIBUTE || kind == ValueKind::FOREGROUND;
}

const ColourRange* colour_range(ValueKind kind) {
  for (const ColourRange& range : COLOUR_RANGES) {
    // The loop goes by reference, so this is the address of the table's entry; that of a loop copy
    // would be dead on return.
    if (range.kind == kind) return &range;
  }
  return nullptr;
}

// Both ends of a range belong to it: 37 fits a foreground but not an attribute, and 255 fits an
// exclusion key.
bool colour_fits(ValueKind kind, int code) {
  const ColourRange* range = colour_range(kind);
  // Any number fits a value that is no colour.
  return range == nullptr || (code >= range->low && code <= range->high);
}

// Code 33 passes over the background and attribute ranges and gives 33 - 30 = 3, "yellow"; 43
// gives the same name as a background.
const char* colour_code_name(int code) {
  static const char* const ATTRIBUTE_NAMES[2] = {"normal", "bright"};
  for (const ColourRange& range : COLOUR_RANGES) {
    if (code < range.low || code > range.high) continue;
    // Subtracting the low end gives the index. It stays inside the names because the attribute
    // range holds two codes and the others eight each: 47 - 40 = 7 is "white", the last.
    return range.kind == ValueKind::ATTRIBUTE ? ATTRIBUTE_NAMES[code - range.low]
                                              : ANSI_COLOUR_NAMES[code - range.low];
  }
  // Codes between or beyond the ranges, such as 2 or 38, end here, so a caller has to be ready for
  // null.
  return nullptr;
}
