#include "config/config_break.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "config/config_check.h"
#include "config/config_values.h"
#include "config/value_text.h"
#include "platform/format_text.h"

namespace {

// How many places the values may have moved: lines deleted or added.
constexpr int MAX_SHIFT = 3;

// A path, or a name with an extension of one to three letters or digits.
bool looks_like_file_name(const char* text) {
  if (strpbrk(text, "/\\") != nullptr) return true;
  const char* dot = strrchr(text, '.');
  if (dot == nullptr) return false;
  size_t length = strlen(dot + 1);
  if (length < 1 || length > 3) return false;
  for (const char* p = dot + 1; *p != '\0'; p++) {
    if (!isalnum(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

// True when a number's value holds text: something besides blanks that
// does not begin with a number, or a number that begins a file name or a
// path ("2.RIP", "1/OUT"), as another value's line would.
bool holds_text(const char* text) {
  if (only_blanks(text)) return false;
  NumberText number_text = read_number_text(text);
  if (!number_text.digits) return true;
  const char* rest = number_text.rest;
  if (strpbrk(rest, "/\\") != nullptr) return true;
  const char* dot = strchr(rest, '.');
  return dot != nullptr && isalpha(static_cast<unsigned char>(dot[1]));
}

// How well |text| fits the place of value |number|: 2 plainly, 1 doubtfully,
// 0 not at all.
int fit(int number, const char* text) {
  ValueKind kind = config_value_role(number).kind;
  switch (kind) {
    case ValueKind::TEXT:
      if (text[0] == '\0') return 1;
      return looks_like_number(text) || looks_like_file_name(text) ? 0 : 2;
    case ValueKind::USER_FILE:
      if (text[0] == '\0' || looks_like_number(text) || looks_like_sentence(text)) return 0;
      return bulletin_form_of(text) == BulletinForm::NONE ? 2 : 1;
    case ValueKind::BULLETIN_PATH: {
      if (strcmp(text, "NONE") == 0) return 2;
      if (text[0] == '\0' || looks_like_number(text) || looks_like_sentence(text)) return 0;
      BulletinForm own = static_cast<BulletinForm>(number - ANSI_PATH_VALUE);
      return bulletin_form_of(text) == own ? 2 : 1;
    }
    case ValueKind::EXCLUSION_KEY: {
      if (only_blanks(text)) return 1;
      if (holds_text(text)) return 0;
      return only_blanks(read_number_text(text).rest) ? 2 : 1;
    }
    case ValueKind::BACKGROUND:
    case ValueKind::ATTRIBUTE:
    case ValueKind::FOREGROUND: {
      if (only_blanks(text)) return colour_fits(kind, 0) ? 1 : 0;
      if (holds_text(text) || !colour_fits(kind, config_number(text))) return 0;
      return only_blanks(read_number_text(text).rest) ? 2 : 1;
    }
    case ValueKind::LINE_TEXT:
      if (looks_like_number(text)) return 0;
      return text[0] == '\0' ? 1 : 2;
  }
  return 0;
}

// What is wrong with the values of |source| when the ones from value
// |from| on stand |shift| places early (|shift| > 0: lines missing) or
// late (|shift| < 0: lines added): the less, the better.
int misfit(const ConfigSource& source, int from, int shift) {
  // A value line after value 48 is one that lines added pushed out.
  int total = source.line_after_last_value != 0 && shift >= 0 ? 1 : 0;
  for (int number = 1; number <= source.value_count; number++) {
    const char* text = source.text[number - 1];
    if (number < from) {
      total += 2 - fit(number, text);
    } else if (shift < 0 && number < from - shift) {
      total += 1;  // a line added
    } else if (number + shift > CONFIG_VALUE_COUNT) {
      total += 1;  // a value with no place
    } else {
      total += 2 - fit(number + shift, text);
    }
  }
  return total;
}

const char* places(int count) {
  static const char* const WORDS[] = {"", "one place", "two places", "three places"};
  return WORDS[count];
}

std::string value_at(const ConfigSource& source, int number) {
  return format_text("value %d (line %d)", number, source.line[number - 1]);
}

// Says where the values look moved, when one shift from one place on puts
// most of them where they fit. False when no shift mends enough.
bool find_shift(const ConfigSource& source, ConfigBreak* found) {
  // Of equal shifts the smallest. A shift must mend more than one doubtful
  // value to count.
  const int unshifted = misfit(source, 1, 0);
  int best = unshifted - 1;
  int best_shift = 0, earliest = 0, latest = 0;
  for (int size = 1; size <= MAX_SHIFT; size++) {
    for (int shift : {size, -size}) {
      for (int from = 1; from <= source.value_count; from++) {
        int score = misfit(source, from, shift);
        if (score < best) {
          best = score;
          best_shift = shift;
          earliest = latest = from;
        } else if (score == best && shift == best_shift) {
          latest = from;
        }
      }
    }
  }
  if (best_shift == 0) return false;
  // Where the first line was added, or the value after the missing ones.
  const char* as_if =
      best_shift > 0 ? "as if a line were missing there" : "as if a line had been added there";
  if (abs(best_shift) > 1) {
    as_if = best_shift > 0 ? "as if lines were missing there" : "as if lines had been added there";
  }
  const char* direction = best_shift > 0 ? "up" : "down";
  found->line = source.line[earliest - 1];
  if (earliest == latest) {
    found->what = format_text("the values look moved %s %s from %s on, %s", direction,
                              places(abs(best_shift)), value_at(source, earliest).c_str(), as_if);
  } else {
    found->what =
        format_text("the values look moved %s %s from somewhere between %s and %s on, %s",
                    direction, places(abs(best_shift)), value_at(source, earliest).c_str(),
                    value_at(source, latest).c_str(), as_if);
  }
  return true;
}

// The colours that are of another kind than their place takes, and not of
// its own: a background where an attribute belongs, and so on. A code of
// no kind at all (99, or 5 for blinking) is the sysop's own choice.
int colours_of_another_kind(const ConfigSource& source, int* first) {
  int count = 0;
  *first = 0;
  for (int number = FIRST_COLOUR_VALUE; number < HEADER_VALUE; number++) {
    if (number > source.value_count) break;
    const char* text = source.text[number - 1];
    if (holds_text(text)) continue;
    ValueKind kind = config_value_role(number).kind;
    int code = config_number(text);
    if (colour_fits(kind, code)) continue;
    bool other = false;
    for (ValueKind k : {ValueKind::BACKGROUND, ValueKind::ATTRIBUTE, ValueKind::FOREGROUND}) {
      if (k != kind && colour_fits(k, code)) other = true;
    }
    if (!other) continue;
    if (*first == 0) *first = number;
    count++;
  }
  return count;
}

// Two swapped numbers put at most two colours out of their kind; more
// than that is a scheme out of step.
constexpr int OUT_OF_STEP_COLOURS = 3;

// The first sign, in the order of the file, that the values have moved,
// told in |*found|. False when there is none.
bool find_sign(const ConfigSource& source, ConfigBreak* found) {
  // Values 7 to 46 that hold text, and values 3 to 6, 47 and 48 that hold
  // bare numbers.
  int first_text = 0, more_texts = 0;
  for (int number = USER_FILE_VALUE; number <= source.value_count; number++) {
    const char* text = source.text[number - 1];
    ValueKind kind = config_value_role(number).kind;
    if (is_number_kind(kind)) {
      // A blank colour reads as 0, which only an attribute takes: a blank
      // line where a background or foreground belongs is one added, or
      // an empty header moved up into the colours.
      bool blank_colour =
          kind != ValueKind::EXCLUSION_KEY && only_blanks(text) && !colour_fits(kind, 0);
      if (!holds_text(text) && !blank_colour) continue;
      if (first_text == 0) {
        first_text = number;
      } else {
        more_texts++;
      }
      continue;
    }
    if (first_text != 0 || !looks_like_number(text)) continue;
    found->line = source.line[number - 1];
    found->what = format_text("%s %s is a bare number, where %s belongs",
                              value_name(number).c_str(), quoted_value(text).c_str(),
                              kind == ValueKind::LINE_TEXT ? "a text" : "a file name");
    return true;
  }
  if (first_text != 0) {
    found->line = source.line[first_text - 1];
    const char* text = source.text[first_text - 1];
    found->what = value_name(first_text);
    if (only_blanks(text)) {
      found->what += " is empty, read as 0, which is not ";
      found->what += colour_range(config_value_role(first_text).kind)->words;
    } else {
      found->what += format_text(" %s is not a number", quoted_value(text).c_str());
    }
    if (more_texts > 0) {
      found->what += more_texts == 1
                         ? "; 1 more number's place after it holds text"
                         : format_text("; %d more numbers' places after it hold text", more_texts);
    }
    return true;
  }
  int first_colour = 0;
  int colours = colours_of_another_kind(source, &first_colour);
  if (colours >= OUT_OF_STEP_COLOURS) {
    found->line = source.line[first_colour - 1];
    found->what = format_text(
        "the colour scheme is out of step: %d colours from value %d on are of another kind than "
        "their place takes",
        colours, first_colour);
    return true;
  }
  if (source.value_count < CONFIG_VALUE_COUNT) {
    found->line = source.last_line;
    found->what = source.value_count == 0
                      ? std::string("the file holds no value at all")
                      : format_text("the file ends after %d of the 48 values", source.value_count);
    return true;
  }
  if (source.line_after_last_value != 0) {
    found->line = source.line_after_last_value;
    found->what = "the line holds a value after value 48, as if lines had been added above it";
    return true;
  }
  return false;
}

// Two bulletin paths that each name the other's form: the ASCII bulletin
// would hold the ANSI one's escape codes, or a terminal would be sent RIP
// commands as text.
bool find_swapped_paths(const ConfigSource& source, ConfigBreak* found) {
  for (int first = 0; first < BULLETIN_FORMS; first++) {
    for (int second = first + 1; second < BULLETIN_FORMS; second++) {
      int first_value = ANSI_PATH_VALUE + first, second_value = ANSI_PATH_VALUE + second;
      if (second_value > source.value_count) return false;
      const char* first_path = source.text[first_value - 1];
      const char* second_path = source.text[second_value - 1];
      if (bulletin_form_of(first_path) != static_cast<BulletinForm>(second) ||
          bulletin_form_of(second_path) != static_cast<BulletinForm>(first)) {
        continue;
      }
      found->line = source.line[first_value - 1];
      found->what =
          format_text("%s %s and %s %s look swapped: each names a file of the other's form",
                      value_name(first_value).c_str(), quoted_value(first_path).c_str(),
                      value_name(second_value).c_str(), quoted_value(second_path).c_str());
      return true;
    }
  }
  return false;
}

}  // namespace

bool find_config_break(const ConfigSource& source, ConfigBreak* found) {
  ConfigBreak sign;
  if (!find_sign(source, &sign)) return find_swapped_paths(source, found);
  if (source.utf16) {
    found->line = 1;
    found->what = "the file is UTF-16 text, not plain text";
    return true;
  }
  if (!find_shift(source, found)) *found = sign;
  return true;
}
