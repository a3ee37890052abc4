/*
 * Formats printf-style arguments into a string, first in a stack buffer and again at full size for
 * longer text.
 */
#include "platform/format_text.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text_list(format, args);
  va_end(args);
  return text;
}

std::string format_text_list(const char* format, va_list args) {
  // The first vsnprintf uses up |args|, so a second pass needs this copy.
  va_list again;
  va_copy(again, args);
  char small[256];
  int length = vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    va_end(again);
    return text;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else {
    // One byte more for the closing NUL, cut off below; 256 characters already come here, 255
    // still fit |small|.
    text.resize(static_cast<size_t>(length) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}
