#include "bulletins/text_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bulletins/printf_conversion.h"
#include "platform/file_system.h"

// The bulletins are printf literals with many small conversions, one call for
// each line and each name. Going through vsnprintf costs more than the rest
// of the run together, so the stream makes the conversions itself, straight
// into its buffer, and any it does not know is handed to snprintf on its
// own; either way the bytes are those vsnprintf makes.
//
// A literal made only of plain bytes and "%d", "%u", "%s", "%02X" and "%%"
// (every literal of the bulletins) is taken apart once, on its first use,
// into runs of bytes with their LFs already CR LF and the conversions
// between them; after that each print copies the runs whole. Other literals
// are read byte by byte each time.

struct TextStream::CachedLiteral {
  const char* format = nullptr;  // the literal's address; null when free
  bool taken_apart = false;
  uint16_t copy = 0;  // where its bytes are kept, to tell a reused address
  uint16_t first_piece = 0;
};

// The literals taken apart, for one stream. Entries are never removed; when
// the table or the space for the runs is full, literals not yet in it are
// read byte by byte.
struct TextStream::LiteralCache {
  static constexpr size_t SLOTS = 64;  // a power of two
  static constexpr size_t TEXT_SIZE = 16 * 1024;
  static constexpr size_t PIECES_MAX = 1024;
  // Copies read 16 bytes at a time; the text has this much to spare.
  static constexpr size_t COPY_SLACK = 16;

  // A run of bytes and the conversion after it (0 after the last run).
  struct Piece {
    uint16_t text;
    uint16_t length;
    char conversion;  // 'd', 'u', 's', 'X' for "%02X", or 0
  };
  CachedLiteral slots[SLOTS];
  Piece pieces[PIECES_MAX];
  size_t pieces_used = 0;
  char text[TEXT_SIZE + COPY_SLACK] = {};
  size_t text_used = 0;
};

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

char* hex_digits(unsigned long long value, char* end, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    *--end = digits[value & 15];
    value >>= 4;
  } while (value != 0);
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

unsigned long long magnitude_of(long long value) {
  return value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                   : static_cast<unsigned long long>(value);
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

}  // namespace

TextStream::TextStream(OutputFile* file) : file_(file), cache_(new LiteralCache) {}

TextStream::~TextStream() = default;

void TextStream::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const CachedLiteral* literal = find_literal(format);
  if (literal != nullptr) {
    print_pieces(*literal, &args);
  } else {
    interpret(format, &args);
  }
  va_end(args);
}

const TextStream::CachedLiteral* TextStream::find_literal(const char* format) {
  LiteralCache& cache = *cache_;
  uintptr_t address = reinterpret_cast<uintptr_t>(format);
  size_t slot = (address ^ address >> 7) & (LiteralCache::SLOTS - 1);
  for (size_t probe = 0; probe < LiteralCache::SLOTS; probe++) {
    CachedLiteral& literal = cache.slots[slot];
    if (literal.format == nullptr) {
      literal.format = format;
      literal.taken_apart = take_apart(format, &literal);
      return literal.taken_apart ? &literal : nullptr;
    }
    if (literal.format == format) {
      // The same address with other bytes in it (a buffer, not a literal) is
      // read afresh.
      if (!literal.taken_apart || strcmp(cache.text + literal.copy, format) != 0) return nullptr;
      return &literal;
    }
    slot = (slot + 1) & (LiteralCache::SLOTS - 1);
  }
  return nullptr;
}

bool TextStream::take_apart(const char* format, CachedLiteral* literal) {
  LiteralCache& cache = *cache_;
  size_t length = strlen(format);
  // Room for the copy and for runs that could all be LFs; one piece for
  // every two bytes at most, and the last.
  if (3 * length + 1 > LiteralCache::TEXT_SIZE - cache.text_used) return false;
  if (length / 2 + 1 > LiteralCache::PIECES_MAX - cache.pieces_used) return false;
  size_t text_used = cache.text_used;
  size_t pieces_used = cache.pieces_used;
  char* text = cache.text;
  size_t copy = text_used;
  memcpy(text + text_used, format, length + 1);
  text_used += length + 1;
  size_t first_piece = pieces_used;
  size_t run_start = text_used;
  for (const char* p = format;; p++) {
    char conversion = 0;
    if (*p == '%') {
      if (p[1] == '%') {
        text[text_used++] = '%';
        p++;
        continue;
      }
      if (p[1] == 'd' || p[1] == 'u' || p[1] == 's') {
        conversion = p[1];
        p += 1;
      } else if (p[1] == '0' && p[2] == '2' && p[3] == 'X') {
        conversion = 'X';
        p += 3;
      } else {
        return false;  // nothing is kept of a literal that is not taken apart
      }
    } else if (*p != '\0') {
      if (*p == '\n') text[text_used++] = '\r';
      text[text_used++] = *p;
      continue;
    }
    cache.pieces[pieces_used++] = {static_cast<uint16_t>(run_start),
                                   static_cast<uint16_t>(text_used - run_start), conversion};
    run_start = text_used;
    if (conversion == 0) break;
  }
  literal->copy = static_cast<uint16_t>(copy);
  literal->first_piece = static_cast<uint16_t>(first_piece);
  cache.text_used = text_used;
  cache.pieces_used = pieces_used;
  return true;
}

void TextStream::print_pieces(const CachedLiteral& literal, va_list* args) {
  const LiteralCache& cache = *cache_;
  for (const LiteralCache::Piece* piece = cache.pieces + literal.first_piece;; piece++) {
    // A run fits whole, with room for a number after it: a CR LF pair is
    // never split between two writes.
    if (BUFFER_SIZE - used_ < piece->length + NUMBER_ROOM) flush();
    char* out = buffer_ + used_;
    const char* run = cache.text + piece->text;
    if (piece->length <= LiteralCache::COPY_SLACK) {
      memcpy(out, run, LiteralCache::COPY_SLACK);
    } else {
      memcpy(out, run, piece->length);
    }
    out += piece->length;
    switch (piece->conversion) {
      case 'd': {
        int value = va_arg(*args, int);
        if (value < 0) *out++ = '-';
        out = put_decimal(out, magnitude_of(value));
        break;
      }
      case 'u':
        out = put_decimal(out, va_arg(*args, unsigned));
        break;
      case 'X': {
        unsigned value = va_arg(*args, unsigned);
        if (value < 16) *out++ = '0';
        out = put_hex(out, value, true);
        break;
      }
      case 's':
        used_ = static_cast<size_t>(out - buffer_);
        if (!append_string(va_arg(*args, const char*))) return;
        continue;
      default:
        used_ = static_cast<size_t>(out - buffer_);
        return;
    }
    used_ = static_cast<size_t>(out - buffer_);
  }
}

void TextStream::interpret(const char* format, va_list* args) {
  const char* text = format;
  std::string converted;
  for (;;) {
    const char* percent = copy_literal(text);
    if (*percent == '\0') return;
    // The conversions the literals are made of come first: "%s", "%d",
    // "%u" and "%02X". copy_literal left room for the numbers.
    const char* directive_text = percent + 1;
    if (*directive_text == 'd') {
      int value = va_arg(*args, int);
      char* out = buffer_ + used_;
      if (value < 0) *out++ = '-';
      used_ = static_cast<size_t>(put_decimal(out, magnitude_of(value)) - buffer_);
      text = directive_text + 1;
      continue;
    }
    if (*directive_text == 's') {
      if (!append_string(va_arg(*args, const char*))) return;
      text = directive_text + 1;
      continue;
    }
    if (*directive_text == 'u') {
      used_ = static_cast<size_t>(put_decimal(buffer_ + used_, va_arg(*args, unsigned)) - buffer_);
      text = directive_text + 1;
      continue;
    }
    if (directive_text[0] == '0' && directive_text[1] == '2' && directive_text[2] == 'X') {
      unsigned value = va_arg(*args, unsigned);
      char* out = buffer_ + used_;
      if (value < 16) *out++ = '0';
      used_ = static_cast<size_t>(put_hex(out, value, true) - buffer_);
      text = directive_text + 3;
      continue;
    }

    Directive directive;
    text = parse_directive(directive_text, args, &directive);
    if (text == nullptr) {
      failed_ = true;
      return;
    }
    char conversion = directive.conversion;
    bool plain =
        directive.flag_count == 0 && directive.width < 0 && directive.precision < 0 && directive.length_count == 0;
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
    if (integer && !directive.other_flags && directive.precision < 0 &&
        (directive.length_count == 0 || length_is(directive, "l") || length_is(directive, "ll"))) {
      size_t width = directive.width < 0 ? 0 : static_cast<size_t>(directive.width);
      if (conversion == 'd' || conversion == 'i') {
        long long value = directive.length_count == 0   ? va_arg(*args, int)
                          : directive.length_count == 1 ? va_arg(*args, long)
                                                   : va_arg(*args, long long);
        append_integer(magnitude_of(value), value < 0, 'd', width, directive.left, directive.zero);
      } else {
        unsigned long long value = directive.length_count == 0   ? va_arg(*args, unsigned)
                                   : directive.length_count == 1 ? va_arg(*args, unsigned long)
                                                            : va_arg(*args, unsigned long long);
        append_integer(value, false, conversion, width, directive.left, directive.zero);
      }
      continue;
    }
    if (!convert_with_snprintf(directive, args, &converted)) {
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
  if (!convert_text_with_snprintf(value, &converted)) {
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
