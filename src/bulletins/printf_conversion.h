// The parts of printf that the text stream is made of: the digits of a
// number, and a conversion directive read from a literal and, for the
// conversions the stream does not make itself, made by snprintf.
#ifndef KELDARAN_BULLETINS_PRINTF_CONVERSION_H_
#define KELDARAN_BULLETINS_PRINTF_CONVERSION_H_

#include <cstdarg>
#include <cstddef>
#include <string>

// One conversion directive, "%" to the conversion character.
struct Directive {
  const char* flags;
  size_t flag_count;
  bool left;         // "-", or a negative "*" width
  bool zero;         // "0"
  bool other_flags;  // "+", " ", "#", "'" or "I"
  long long width;   // -1 when none is given
  long long precision;
  const char* length;
  size_t length_count;
  char conversion;
};

// Reads the directive after a "%" at |text|, taking "*" widths and
// precisions from |args|. Returns the character after it, or null for a
// directive that is not understood: a positional argument ("%1$d"), a
// width or precision past INT_MAX, a length of more than two letters.
const char* parse_directive(const char* text, va_list* args, Directive* directive);

// True when |directive|'s length modifier is |length| ("", "l", "ll", ...).
bool length_is(const Directive& directive, const char* length);

// Makes |directive|'s conversion with snprintf into |out|, its value taken from
// |args| by the type the directive names. False when snprintf fails or
// the conversion is not one printf makes into text (%n).
bool convert_with_snprintf(const Directive& directive, va_list* args, std::string* out);

// What snprintf writes for "%s" of |value|, which may be null. False if it
// fails.
bool convert_text_with_snprintf(const char* value, std::string* out);

#endif  // KELDARAN_BULLETINS_PRINTF_CONVERSION_H_
