// printf into a std::string, for the messages to the sysop, which are
// made once per run and may be of any length.
#ifndef KELDARAN_PLATFORM_FORMAT_TEXT_H_
#define KELDARAN_PLATFORM_FORMAT_TEXT_H_

#include <string>

#include "platform/printf_format.h"

std::string format_text(const char* format, ...) PRINTF_FORMAT(1, 2);

#endif  // KELDARAN_PLATFORM_FORMAT_TEXT_H_
