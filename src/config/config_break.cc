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
      NumberText number_text = read_number_text(text);
      if (!number_text.digits) return 0;
      return only_blanks(number_text.rest) ? 2 : 1;
    }
    case ValueKind::BACKGROUND:
    case ValueKind::ATTRIBUTE:
    case ValueKind::FOREGROUND: {
      NumberText number_text = read_number_text(text);
      if (!number_text.digits || !colour_fits(kind, config_number(text))) return 0;
      return only_blanks(number_text.rest) ? 2 : 1;
    }
    case ValueKind::LINE_TEXT:
      return text[0] == '\0' || looks_like_number(text) ? 1 : 2;
  }
  return 0;
}

// What is wrong with the values of |source| when the ones from value
// |from| on stand |shift| places early (|shift| > 0: lines missing) or
// late (|shift| < 0: lines added): the less, the better.
int misfit(const ConfigSource& source, int from, int shift) {
  int total = 0;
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

// The first value that must be a number and holds no digit; 0 for none.
int first_without_digit(const ConfigSource& source, int* count) {
  int first = 0;
  *count = 0;
  for (int number = FIRST_EXCLUSION_VALUE; number < HEADER_VALUE; number++) {
    if (number > source.value_count) break;
    if (read_number_text(source.text[number - 1]).digits) continue;
    if (first == 0) first = number;
    (*count)++;
  }
  return first;
}

}  // namespace

bool find_config_break(const ConfigSource& source, ConfigBreak* found) {
  int without_digit = 0;
  int first = first_without_digit(source, &without_digit);
  if (source.value_count == CONFIG_VALUE_COUNT && first == 0) return false;
  if (source.utf16) {
    found->line = 1;
    found->what = "the file is UTF-16 text, not plain text";
    return true;
  }

  // The shift that puts the most values where they fit; of equal ones the
  // smallest. A shift must mend more than one doubtful value to count.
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
  if (best_shift != 0) {
    // Where the first line was added, or the value after the missing ones.
    const char* as_if =
        best_shift > 0 ? "as if a line were missing there" : "as if a line had been added there";
    if (abs(best_shift) > 1) {
      as_if =
          best_shift > 0 ? "as if lines were missing there" : "as if lines had been added there";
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
  if (first != 0) {
    found->line = source.line[first - 1];
    const char* text = source.text[first - 1];
    found->what = value_name(first);
    if (only_blanks(text)) {
      found->what += " is empty";
    } else {
      found->what += ' ';
      found->what += quoted_value(text);
      found->what += " is not a number";
    }
    if (without_digit > 1) {
      found->what += without_digit == 2 ? "; 1 more number after it holds no digit"
                                        : format_text("; %d more numbers after it hold no digit",
                                                      without_digit - 1);
    }
    return true;
  }
  found->line = source.last_line;
  found->what = source.value_count == 0
                    ? std::string("the file holds no value at all")
                    : format_text("the file ends after %d of the 48 values", source.value_count);
  return true;
}
