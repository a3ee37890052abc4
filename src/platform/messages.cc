/*
 * Formats each printf-style message into one stored line and joins the lines, newline-ended, when
 * the text is asked for.
 */
#include "platform/messages.h"

#include <cstdarg>

#include "platform/format_text.h"

void Messages::add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  lines_.push_back("keldaran: " + format_text_list(format, args));
  va_end(args);
}

std::string Messages::text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}
