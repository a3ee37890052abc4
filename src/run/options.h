// The command line: the options a run takes before its configuration file,
// and the texts of --help and --version.
#ifndef KELDARAN_RUN_OPTIONS_H_
#define KELDARAN_RUN_OPTIONS_H_

#include <string>
#include <vector>

enum class Command {
  RUN,          // the run: banner, configuration, bulletins
  CHECK,        // --check: report on the configuration, write nothing
  HELP,         // --help
  VERSION,      // --version
  USAGE_ERROR,  // an option the program does not know
};

struct CommandLine {
  Command command = Command::RUN;
  // The configuration file named, or null for the default one.
  const char* config_path = nullptr;
  // The arguments after the configuration file, which are ignored: an event
  // scheduler may pass its own.
  std::vector<const char*> ignored;
  // For USAGE_ERROR: the option that was not understood.
  const char* unknown_option = nullptr;
};

// Reads |argv|. Options come before the configuration file; "--" ends them,
// so that a configuration whose name starts with "-" can follow (as can
// "./-name"). A lone "-" is a file name. --help and --version win over
// anything after them; everything after the configuration is ignored.
CommandLine parse_command_line(int argc, const char* const* argv);

// What --help prints on standard output.
std::string help_text();

// What --version prints on standard output: the name and the version.
std::string version_text();

// The line that follows the usage screen, off the console, and an unknown
// option's message: how the program is called.
std::string usage_line();

#endif  // KELDARAN_RUN_OPTIONS_H_
