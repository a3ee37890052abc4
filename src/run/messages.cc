/*
 * Collects messages as prefixed lines, which main writes to standard error at the end.
 */
#include "run/messages.h"

#include <cstdarg>
#include <cstdio>

void Messages::add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up |args|, so the second pass needs a copy.
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line = "keldaran: ";
  if (length > 0) {
    size_t start = line.size();
    // The extra byte holds vsnprintf's NUL and is cut off again.
    line.resize(start + static_cast<size_t>(length) + 1);
    vsnprintf(line.data() + start, static_cast<size_t>(length) + 1, format, again);
    line.resize(start + static_cast<size_t>(length));
  }
  va_end(again);
  lines_.push_back(line);
}

std::string Messages::text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}
