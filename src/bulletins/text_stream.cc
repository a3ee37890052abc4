#include "bulletins/text_stream.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/file_system.h"

// The bulletins are printf literals with many small conversions, one call for
// each line and each name. Going through vsnprintf costs more than the rest
// of the run together, so the conversions the literals use (%s, %c, %d, %u,
// %x and %X with a width and the "0" or "-" flag) are made here, straight
// into the buffer; any other conversion is handed to snprintf on its own.
// Either way the bytes are those vsnprintf makes.

namespace {

// Writes the decimal digits of |value| backwards, ending just before |end|.
// Returns the first digit.
char* decimal_digits(unsigned long long value, char* end) {
  static const char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
      "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
      "888990919293949596979899";
  while (value >= 100) {
    end -= 2;
    memcpy(end, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    end -= 2;
    memcpy(end, kPairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

size_t decimal_length(unsigned long long value) {
  size_t length = 1;
  for (; value >= 100; value /= 100) length += 2;
  return value >= 10 ? length + 1 : length;
}

size_t hex_length(unsigned long long value) {
  size_t length = 1;
  for (; value >= 16; value >>= 4) length++;
  return length;
}

unsigned long long magnitude_of(long long value) {
  return value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                   : static_cast<unsigned long long>(value);
}

char* hex_digits(unsigned long long value, char* end, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    *--end = digits[value & 15];
    value >>= 4;
  } while (value != 0);
  return end;
}

// Writes |value| in decimal at |out|; returns the end.
char* put_decimal(char* out, unsigned long long value) {
  // Most numbers in a bulletin are colours of one or two digits.
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  char* end = out + decimal_length(value);
  decimal_digits(value, end);
  return end;
}

char* put_hex(char* out, unsigned long long value, bool upper) {
  char* end = out + hex_length(value);
  hex_digits(value, end, upper);
  return end;
}

// Which bytes of a literal end a run of bytes copied as they are: its end,
// a "%", and an LF (which gets a CR before it).
struct RunEnds {
  bool byte[256];
};
constexpr RunEnds make_literal_run_ends() {
  RunEnds ends = {};
  ends.byte[0] = true;
  ends.byte[static_cast<unsigned char>('\n')] = true;
  ends.byte[static_cast<unsigned char>('%')] = true;
  return ends;
}
constexpr RunEnds kLiteralRunEnds = make_literal_run_ends();

// One conversion specification, "%" to the conversion character.
struct Spec {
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

// Reads a run of decimal digits at |*text| of at most INT_MAX; -1 when it is
// larger.
long long read_count(const char** text) {
  long long count = 0;
  while (**text >= '0' && **text <= '9') {
    count = count * 10 + (**text - '0');
    if (count > INT_MAX) return -1;
    (*text)++;
  }
  return count;
}

// Parses the specification after a "%" at |text|, taking "*" widths and
// precisions from |args|. Returns the character after it, or null for a
// specification this stream does not understand.
const char* parse_spec(const char* text, va_list* args, Spec* spec) {
  spec->flags = text;
  spec->left = spec->zero = spec->other_flags = false;
  for (;; text++) {
    if (*text == '-') {
      spec->left = true;
    } else if (*text == '0') {
      spec->zero = true;
    } else if (*text == '+' || *text == ' ' || *text == '#' || *text == '\'' || *text == 'I') {
      spec->other_flags = true;
    } else {
      break;
    }
  }
  spec->flag_count = static_cast<size_t>(text - spec->flags);
  spec->width = -1;
  if (*text == '*') {
    text++;
    long long width = va_arg(*args, int);
    if (width < 0) {
      spec->left = true;
      width = -width;
    }
    spec->width = width;
  } else if (*text >= '1' && *text <= '9') {
    spec->width = read_count(&text);
    if (spec->width < 0 || *text == '$') return nullptr;
  }
  spec->precision = -1;
  if (*text == '.') {
    text++;
    if (*text == '*') {
      text++;
      int precision = va_arg(*args, int);
      if (precision >= 0) spec->precision = precision;
    } else {
      spec->precision = read_count(&text);
      if (spec->precision < 0) return nullptr;
    }
  }
  spec->length = text;
  while (*text == 'h' || *text == 'l' || *text == 'L' || *text == 'q' || *text == 'j' ||
         *text == 'z' || *text == 'Z' || *text == 't') {
    text++;
  }
  spec->length_count = static_cast<size_t>(text - spec->length);
  if (spec->length_count > 2 || *text == '\0') return nullptr;
  spec->conversion = *text;
  return text + 1;
}

bool length_is(const Spec& spec, const char* length) {
  return spec.length_count == strlen(length) && memcmp(spec.length, length, spec.length_count) == 0;
}

// snprintf of one conversion into |out|. False when snprintf fails.
template <typename... Value>
bool convert_value(const char* spec_text, std::string* out, Value... value) {
  char small[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  int length = snprintf(small, sizeof small, spec_text, value...);
  if (length < 0) return false;
  if (static_cast<size_t>(length) < sizeof small) {
    out->assign(small, static_cast<size_t>(length));
    return true;
  }
  out->resize(static_cast<size_t>(length) + 1);
  length = snprintf(&(*out)[0], out->size(), spec_text, value...);
#pragma GCC diagnostic pop
  if (length < 0) return false;
  out->resize(static_cast<size_t>(length));
  return true;
}

// Makes with snprintf a conversion that the fast paths do not take, its
// value taken from |args| by the type the specification names. False when
// snprintf fails or the specification is not one this stream knows.
bool convert_with_snprintf(const Spec& spec, va_list* args, std::string* out) {
  // A negative "*" width stands for the "-" flag; widths and precisions
  // are at most INT_MAX, so the text fits.
  if (spec.flag_count > 16) return false;
  char spec_text[64];
  size_t used = static_cast<size_t>(snprintf(spec_text, sizeof spec_text, "%%%.*s%s",
                                             static_cast<int>(spec.flag_count), spec.flags,
                                             spec.left ? "-" : ""));
  if (spec.width >= 0) {
    used += static_cast<size_t>(
        snprintf(spec_text + used, sizeof spec_text - used, "%lld", spec.width));
  }
  if (spec.precision >= 0) {
    used += static_cast<size_t>(
        snprintf(spec_text + used, sizeof spec_text - used, ".%lld", spec.precision));
  }
  snprintf(spec_text + used, sizeof spec_text - used, "%.*s%c", static_cast<int>(spec.length_count),
           spec.length, spec.conversion);

  bool no_length = spec.length_count == 0 || length_is(spec, "h") || length_is(spec, "hh");
  bool long_length = length_is(spec, "l");
  bool long_long_length = length_is(spec, "ll") || length_is(spec, "q") || length_is(spec, "L");
  bool size_length = length_is(spec, "z") || length_is(spec, "Z");
  switch (spec.conversion) {
    case 'd':
    case 'i':
      if (no_length) return convert_value(spec_text, out, va_arg(*args, int));
      if (long_length) return convert_value(spec_text, out, va_arg(*args, long));
      if (long_long_length) return convert_value(spec_text, out, va_arg(*args, long long));
      if (size_length) return convert_value(spec_text, out, va_arg(*args, size_t));
      if (length_is(spec, "j")) return convert_value(spec_text, out, va_arg(*args, intmax_t));
      if (length_is(spec, "t")) return convert_value(spec_text, out, va_arg(*args, ptrdiff_t));
      return false;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (no_length) return convert_value(spec_text, out, va_arg(*args, unsigned));
      if (long_length) return convert_value(spec_text, out, va_arg(*args, unsigned long));
      if (long_long_length) {
        return convert_value(spec_text, out, va_arg(*args, unsigned long long));
      }
      if (size_length) return convert_value(spec_text, out, va_arg(*args, size_t));
      if (length_is(spec, "j")) return convert_value(spec_text, out, va_arg(*args, uintmax_t));
      if (length_is(spec, "t")) return convert_value(spec_text, out, va_arg(*args, ptrdiff_t));
      return false;
    case 'c':
      if (spec.length_count == 0) return convert_value(spec_text, out, va_arg(*args, int));
      if (long_length) return convert_value(spec_text, out, va_arg(*args, wint_t));
      return false;
    case 's':
      if (spec.length_count == 0) return convert_value(spec_text, out, va_arg(*args, const char*));
      if (long_length) return convert_value(spec_text, out, va_arg(*args, const wchar_t*));
      return false;
    case 'p':
      if (spec.length_count != 0) return false;
      return convert_value(spec_text, out, va_arg(*args, void*));
    case 'a':
    case 'A':
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      if (spec.length_count == 0 || long_length) {
        return convert_value(spec_text, out, va_arg(*args, double));
      }
      if (length_is(spec, "L")) return convert_value(spec_text, out, va_arg(*args, long double));
      return false;
    case 'm':
    case '%':
      return convert_value(spec_text, out);
    default:
      // %n, and anything the compiler's format check would refuse.
      return false;
  }
}

}  // namespace

TextStream::TextStream(OutputFile* file) : file_(file) {}

void TextStream::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(format, &args);
  va_end(args);
}

void TextStream::write_formatted(const char* format, va_list* args) {
  const char* text = format;
  std::string converted;
  for (;;) {
    const char* percent = copy_literal(text);
    if (*percent == '\0') return;
    // The conversions the literals are made of come first: "%s", "%d",
    // "%u" and "%02X". copy_literal left room for the numbers.
    const char* spec_text = percent + 1;
    if (*spec_text == 'd') {
      int value = va_arg(*args, int);
      char* out = buffer_ + used_;
      if (value < 0) *out++ = '-';
      used_ = static_cast<size_t>(put_decimal(out, magnitude_of(value)) - buffer_);
      text = spec_text + 1;
      continue;
    }
    if (*spec_text == 's') {
      if (!append_string(va_arg(*args, const char*))) return;
      text = spec_text + 1;
      continue;
    }
    if (*spec_text == 'u') {
      used_ = static_cast<size_t>(put_decimal(buffer_ + used_, va_arg(*args, unsigned)) - buffer_);
      text = spec_text + 1;
      continue;
    }
    if (spec_text[0] == '0' && spec_text[1] == '2' && spec_text[2] == 'X') {
      unsigned value = va_arg(*args, unsigned);
      char* out = buffer_ + used_;
      if (value < 16) *out++ = '0';
      used_ = static_cast<size_t>(put_hex(out, value, true) - buffer_);
      text = spec_text + 3;
      continue;
    }

    Spec spec;
    text = parse_spec(spec_text, args, &spec);
    if (text == nullptr) {
      failed_ = true;
      return;
    }
    char conversion = spec.conversion;
    bool plain =
        spec.flag_count == 0 && spec.width < 0 && spec.precision < 0 && spec.length_count == 0;
    if (conversion == 's' && plain) {
      if (!append_string(va_arg(*args, const char*))) return;
      continue;
    }
    if (conversion == 'c' && plain) {
      char value = static_cast<char>(va_arg(*args, int));
      append(&value, 1);
      continue;
    }
    if (conversion == '%' && plain) {
      append_raw("%", 1);
      continue;
    }
    bool integer = conversion == 'd' || conversion == 'i' || conversion == 'u' ||
                   conversion == 'x' || conversion == 'X';
    if (integer && !spec.other_flags && spec.precision < 0 &&
        (spec.length_count == 0 || length_is(spec, "l") || length_is(spec, "ll"))) {
      size_t width = spec.width < 0 ? 0 : static_cast<size_t>(spec.width);
      if (conversion == 'd' || conversion == 'i') {
        long long value = spec.length_count == 0   ? va_arg(*args, int)
                          : spec.length_count == 1 ? va_arg(*args, long)
                                                   : va_arg(*args, long long);
        append_integer(magnitude_of(value), value < 0, 'd', width, spec.left, spec.zero);
      } else {
        unsigned long long value = spec.length_count == 0   ? va_arg(*args, unsigned)
                                   : spec.length_count == 1 ? va_arg(*args, unsigned long)
                                                            : va_arg(*args, unsigned long long);
        append_integer(value, false, conversion, width, spec.left, spec.zero);
      }
      continue;
    }
    if (!convert_with_snprintf(spec, args, &converted)) {
      failed_ = true;
      return;
    }
    append(converted.data(), converted.size());
  }
}

bool TextStream::append_string(const char* value) {
  if (value != nullptr) {
    append(value, strlen(value));
    return true;
  }
  // snprintf has its own way of showing a null.
  std::string converted;
  if (!convert_value("%s", &converted, value)) {
    failed_ = true;
    return false;
  }
  append(converted.data(), converted.size());
  return true;
}

void TextStream::append_integer(unsigned long long magnitude, bool negative, char conversion,
                                size_t width, bool left, bool zero) {
  bool hex = conversion == 'x' || conversion == 'X';
  size_t digit_count = hex ? hex_length(magnitude) : decimal_length(magnitude);
  size_t size = digit_count + (negative ? 1 : 0);
  size_t fill = width > size ? width - size : 0;
  // "-" puts the spaces after; "0" puts zeros between the sign and the
  // digits; otherwise spaces go first.
  if (fill > 0 && !left && !zero) append_fill(' ', fill);
  if (negative) append_raw("-", 1);
  if (fill > 0 && !left && zero) append_fill('0', fill);
  if (BUFFER_SIZE - used_ < NUMBER_ROOM) flush();
  char* out = buffer_ + used_;
  out = hex ? put_hex(out, magnitude, conversion == 'X') : put_decimal(out, magnitude);
  used_ = static_cast<size_t>(out - buffer_);
  if (fill > 0 && left) append_fill(' ', fill);
}

const char* TextStream::copy_literal(const char* text) {
  // Most runs are a few bytes between two conversions, too short to be
  // worth a call of strchr, memchr and memcpy each; the bytes that end a run
  // or need a CR before them are picked out by one look-up.
  char* out = buffer_ + used_;
  char* last = buffer_ + BUFFER_SIZE - NUMBER_ROOM;
  for (;; text++) {
    if (out >= last) {
      used_ = static_cast<size_t>(out - buffer_);
      flush();
      out = buffer_ + used_;
    }
    char c = *text;
    if (kLiteralRunEnds.byte[static_cast<unsigned char>(c)]) {
      if (c != '\n') break;
      *out++ = '\r';
    }
    *out++ = c;
  }
  used_ = static_cast<size_t>(out - buffer_);
  return text;
}

void TextStream::append(const char* text, size_t size) {
  for (;;) {
    const char* newline = static_cast<const char*>(memchr(text, '\n', size));
    if (newline == nullptr) {
      append_raw(text, size);
      return;
    }
    size_t run = static_cast<size_t>(newline - text);
    append_raw(text, run);
    // A CR LF pair is never split between two writes.
    if (BUFFER_SIZE - used_ < 2) flush();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    text += run + 1;
    size -= run + 1;
  }
}

void TextStream::append_raw(const char* data, size_t size) {
  while (size > BUFFER_SIZE - used_) {
    size_t room = BUFFER_SIZE - used_;
    memcpy(buffer_ + used_, data, room);
    used_ += room;
    data += room;
    size -= room;
    flush();
  }
  memcpy(buffer_ + used_, data, size);
  used_ += size;
}

void TextStream::append_fill(char fill, size_t count) {
  while (count > BUFFER_SIZE - used_) {
    size_t room = BUFFER_SIZE - used_;
    memset(buffer_ + used_, fill, room);
    used_ += room;
    count -= room;
    flush();
  }
  memset(buffer_ + used_, fill, count);
  used_ += count;
}

bool TextStream::flush() {
  if (used_ > 0 && !failed_) {
    if (!file_->write(buffer_, used_)) failed_ = true;
  }
  used_ = 0;
  return !failed_;
}
