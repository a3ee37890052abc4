#include "config/config_values.h"

namespace {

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

const char* const ANSI_COLOUR_NAMES[8] = {"black", "red",     "green", "yellow",
                                          "blue",  "magenta", "cyan",  "white"};

}  // namespace

const ConfigValueRole& config_value_role(int number) { return ROLES[number - 1]; }

bool is_number_kind(ValueKind kind) {
  return kind == ValueKind::EXCLUSION_KEY || kind == ValueKind::BACKGROUND ||
         kind == ValueKind::ATTRIBUTE || kind == ValueKind::FOREGROUND;
}

bool colour_fits(ValueKind kind, int code) {
  switch (kind) {
    case ValueKind::BACKGROUND:
      return code >= 40 && code <= 47;
    case ValueKind::ATTRIBUTE:
      return code == 0 || code == 1;
    case ValueKind::FOREGROUND:
      return code >= 30 && code <= 37;
    case ValueKind::TEXT:
    case ValueKind::USER_FILE:
    case ValueKind::BULLETIN_PATH:
    case ValueKind::EXCLUSION_KEY:
    case ValueKind::LINE_TEXT:
      break;
  }
  // Any number fits a value that is no colour.
  return true;
}

const char* colour_code_name(int code) {
  if (code == 0) return "normal";
  if (code == 1) return "bright";
  if (code >= 30 && code <= 37) return ANSI_COLOUR_NAMES[code - 30];
  if (code >= 40 && code <= 47) return ANSI_COLOUR_NAMES[code - 40];
  return nullptr;
}
