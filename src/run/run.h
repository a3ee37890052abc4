// The run from start to end: banner, configuration, user file, bulletins,
// scan, footers, and the one place where failures are reported.
#ifndef KELDARAN_RUN_RUN_H_
#define KELDARAN_RUN_RUN_H_

#include "options/options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/messages.h"

// Runs the program's run for |command_line| against |file_system| and
// |console|, and returns the process status: 0 after a run that replaced
// every wanted bulletin, 1 after the usage screen or any failure. The lines
// for the sysop go to |messages|. Leaves the console to the caller, who ends
// it, and then writes the messages.
int run_keldaran(const CommandLine& command_line, FileSystem* file_system, Console* console,
                 Messages* messages);

// As above, with argv[1], if any, as the configuration file and the rest
// ignored, as a run takes them; the messages are dropped.
int run_keldaran(int argc, const char* const* argv, FileSystem* file_system, Console* console);

#endif  // KELDARAN_RUN_RUN_H_
