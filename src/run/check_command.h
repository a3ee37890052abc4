// keldaran --check: reads the configuration file exactly as a run does and
// reports on it, without opening anything for writing: every value with its
// number, role and line and what it was read as, the files it names and what
// the file system says of them, and the colour scheme with the RIP palette
// indices it gives.
#ifndef KELDARAN_RUN_CHECK_COMMAND_H_
#define KELDARAN_RUN_CHECK_COMMAND_H_

#include <string>

#include "options/options.h"
#include "platform/file_system.h"
#include "platform/messages.h"

// Puts the report, UTF-8 text for standard output, into |report|, and the
// warnings into |messages|. With |colour| the scheme is also drawn as a
// swatch in ANSI colours. Returns 0 when there is no warning, 1 when there
// is one or the configuration file cannot be opened.
int run_check(const CommandLine& command_line, FileSystem* file_system, bool colour,
              std::string* report, Messages* messages);

#endif  // KELDARAN_RUN_CHECK_COMMAND_H_
