// printf into a std::string, for the messages to the sysop, which are
// made once per run and may be of any length.
#ifndef KELDARAN_PLATFORM_FORMAT_TEXT_H_
#define KELDARAN_PLATFORM_FORMAT_TEXT_H_

#include <cstdarg>
#include <string>

#include "platform/printf_format.h"

std::string format_text(const char* format, ...) PRINTF_FORMAT(1, 2);

// The same for the arguments of a caller's own printf-like function; |args|
// is used up.
std::string format_text_list(const char* format, va_list args) PRINTF_FORMAT(1, 0);

#endif  // KELDARAN_PLATFORM_FORMAT_TEXT_H_
