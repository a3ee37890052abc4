/*
 * Takes a printf directive apart and lets snprintf do the conversion. parse_directive reads the
 * text behind the percent sign and takes any "*" width or precision from the argument list;
 * convert_with_snprintf then rebuilds the directive with those numbers in place and takes the
 * value from the same list, so the calls must come in that order. A result of nullptr or false
 * means the directive was not converted. convert_text_with_snprintf needs no directive and shares
 * only the last step.
 */
#include "bulletins/printf_conversion.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

// Reads a run of decimal digits at |*text| of at most INT_MAX; -1 when it is
// larger.
long long read_count(const char** text) {
  // Without a digit the result is 0, which gives a lone "." the precision 0.
  long long count = 0;
  while (**text >= '0' && **text <= '9') {
    count = count * 10 + (**text - '0');
    // Tested after each digit, so |count| is at most INT_MAX before the next multiplication and
    // cannot overflow a long long.
    if (count > INT_MAX) return -1;
    (*text)++;
  }
  return count;
}

// snprintf of one conversion into |out|. False when snprintf fails.
template <typename... Value>
bool convert_value(const char* directive_text, std::string* out, Value... value) {
  char small[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  int length = snprintf(small, sizeof small, directive_text, value...);
  if (length < 0) return false;
  // snprintf returns the full length without the zero byte even when it had to cut the text, so
  // 255 still fits and 256 does not.
  if (static_cast<size_t>(length) < sizeof small) {
    out->assign(small, static_cast<size_t>(length));
    return true;
  }
  // One byte more for the zero that snprintf writes; the last resize drops it again. The value can
  // be used a second time because it came as a plain argument, not from a va_list.
  out->resize(static_cast<size_t>(length) + 1);
  length = snprintf(&(*out)[0], out->size(), directive_text, value...);
#pragma GCC diagnostic pop
  if (length < 0) return false;
  out->resize(static_cast<size_t>(length));
  return true;
}

}  // namespace

// Returns the position after the conversion letter. For "-8.3f" it sets left, width 8, precision 3
// and conversion f. |flags| and |length| point into |text|, which must stay live as long as
// |directive| is used.
const char* parse_directive(const char* text, va_list* args, Directive* directive) {
  directive->flags = text;
  directive->left = directive->zero = directive->other_flags = false;
  for (;; text++) {
    if (*text == '-') {
      directive->left = true;
    } else if (*text == '0') {
      // Zeros count as flags until another digit comes, so "08" is the zero flag and width 8; that
      // is why a width starts with 1 to 9 below.
      directive->zero = true;
    } else if (*text == '+' || *text == ' ' || *text == '#' || *text == '\'' || *text == 'I') {
      directive->other_flags = true;
    } else {
      break;
    }
  }
  directive->flag_count = static_cast<size_t>(text - directive->flags);
  // -1 means that no width was given; the same holds for the precision.
  directive->width = -1;
  if (*text == '*') {
    text++;
    long long width = va_arg(*args, int);
    if (width < 0) {
      directive->left = true;
      // |width| is a long long, so even INT_MIN can be negated.
      width = -width;
    }
    directive->width = width;
  } else if (*text >= '1' && *text <= '9') {
    directive->width = read_count(&text);
    // Digits followed by "$" number an argument, which a list read from front to back cannot
    // serve.
    if (directive->width < 0 || *text == '$') return nullptr;
  }
  directive->precision = -1;
  if (*text == '.') {
    text++;
    if (*text == '*') {
      text++;
      int precision = va_arg(*args, int);
      // A negative "*" precision counts as none given, so the -1 stays.
      if (precision >= 0) directive->precision = precision;
    } else {
      directive->precision = read_count(&text);
      if (directive->precision < 0) return nullptr;
    }
  }
  directive->length = text;
  while (*text == 'h' || *text == 'l' || *text == 'L' || *text == 'q' || *text == 'j' ||
         *text == 'z' || *text == 'Z' || *text == 't') {
    text++;
  }
  directive->length_count = static_cast<size_t>(text - directive->length);
  // The test for the zero byte keeps the returned pointer from going past the end of a format that
  // breaks off early.
  if (directive->length_count > 2 || *text == '\0') return nullptr;
  directive->conversion = *text;
  return text + 1;
}

// The letters in |directive| have no terminator, so the counts are compared first; "l" does not
// match "ll".
bool length_is(const Directive& directive, const char* length) {
  return directive.length_count == strlen(length) &&
         memcmp(directive.length, length, directive.length_count) == 0;
}

bool convert_with_snprintf(const Directive& directive, va_list* args, std::string* out) {
  // A negative "*" width stands for the "-" flag; widths and precisions
  // are at most INT_MAX, so the text fits.
  if (directive.flag_count > 16) return false;
  // The longest directive needs 43 bytes: the percent sign, 16 flags, an added "-", ten digits of
  // width, a point, ten of precision, two length letters, the conversion and the zero.
  char directive_text[64];
  // A "*" width of -5 ends up as "%-5d". When the flags already hold a "-" it appears twice, which
  // means the same as once.
  size_t used = static_cast<size_t>(snprintf(directive_text, sizeof directive_text, "%%%.*s%s",
                                             static_cast<int>(directive.flag_count),
                                             directive.flags, directive.left ? "-" : ""));
  if (directive.width >= 0) {
    used += static_cast<size_t>(
        snprintf(directive_text + used, sizeof directive_text - used, "%lld", directive.width));
  }
  if (directive.precision >= 0) {
    used += static_cast<size_t>(snprintf(directive_text + used, sizeof directive_text - used,
                                         ".%lld", directive.precision));
  }
  snprintf(directive_text + used, sizeof directive_text - used, "%.*s%c",
           static_cast<int>(directive.length_count), directive.length, directive.conversion);

  // char and short arrive in a variable argument list as int, so "h" and "hh" fetch an int too.
  // The length stays in the directive, and snprintf narrows the value: 300 with "%hhd" gives 44.
  bool no_length =
      directive.length_count == 0 || length_is(directive, "h") || length_is(directive, "hh");
  bool long_length = length_is(directive, "l");
  bool long_long_length =
      length_is(directive, "ll") || length_is(directive, "q") || length_is(directive, "L");
  bool size_length = length_is(directive, "z") || length_is(directive, "Z");
  switch (directive.conversion) {
    case 'd':
    case 'i':
      if (no_length) return convert_value(directive_text, out, va_arg(*args, int));
      if (long_length) return convert_value(directive_text, out, va_arg(*args, long));
      if (long_long_length) return convert_value(directive_text, out, va_arg(*args, long long));
      if (size_length) return convert_value(directive_text, out, va_arg(*args, size_t));
      if (length_is(directive, "j"))
        return convert_value(directive_text, out, va_arg(*args, intmax_t));
      if (length_is(directive, "t"))
        return convert_value(directive_text, out, va_arg(*args, ptrdiff_t));
      return false;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (no_length) return convert_value(directive_text, out, va_arg(*args, unsigned));
      if (long_length) return convert_value(directive_text, out, va_arg(*args, unsigned long));
      if (long_long_length) {
        return convert_value(directive_text, out, va_arg(*args, unsigned long long));
      }
      if (size_length) return convert_value(directive_text, out, va_arg(*args, size_t));
      if (length_is(directive, "j"))
        return convert_value(directive_text, out, va_arg(*args, uintmax_t));
      if (length_is(directive, "t"))
        return convert_value(directive_text, out, va_arg(*args, ptrdiff_t));
      return false;
    case 'c':
      if (directive.length_count == 0)
        return convert_value(directive_text, out, va_arg(*args, int));
      if (long_length) {
        // Where wint_t is narrower than int (Windows) it arrives as an int.
        using PassedWint = std::conditional_t<(sizeof(wint_t) < sizeof(int)), int, wint_t>;
        return convert_value(directive_text, out, static_cast<wint_t>(va_arg(*args, PassedWint)));
      }
      return false;
    case 's':
      if (directive.length_count == 0)
        return convert_value(directive_text, out, va_arg(*args, const char*));
      if (long_length) return convert_value(directive_text, out, va_arg(*args, const wchar_t*));
      return false;
    case 'p':
      if (directive.length_count != 0) return false;
      return convert_value(directive_text, out, va_arg(*args, void*));
    case 'a':
    case 'A':
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      // A float arrives as a double, and "l" changes nothing for these conversions.
      if (directive.length_count == 0 || long_length) {
        return convert_value(directive_text, out, va_arg(*args, double));
      }
      if (length_is(directive, "L"))
        return convert_value(directive_text, out, va_arg(*args, long double));
      return false;
    case 'm':
    case '%':
      // Neither of the two takes a value from the list; "%m" prints the message for errno as it
      // stands at this call.
      return convert_value(directive_text, out);
    default:
      // %n, and anything the compiler's format check would refuse.
      return false;
  }
}

bool convert_text_with_snprintf(const char* value, std::string* out) {
  // |value| goes in as the argument of "%s", so percent signs inside it are copied and not read as
  // directives.
  return convert_value("%s", out, value);
}
