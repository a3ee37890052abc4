// The command line: the commands and options, wherever they stand among
// the operands, and the texts of --help and --version.
#ifndef KELDARAN_OPTIONS_OPTIONS_H_
#define KELDARAN_OPTIONS_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Command {
  RUN,          // the run: banner, configuration, bulletins
  CHECK,        // --check: report on the configuration, write nothing
  LIST,         // --list: who would be listed and who left out, write nothing
  PREVIEW,      // --preview: draw the bulletins a run would write, write nothing
  SHOW,         // --show: draw bulletin files on disk
  HELP,         // --help
  VERSION,      // --version
  USAGE_ERROR,  // a command line the program does not understand
};

struct CommandLine {
  Command command = Command::RUN;
  // --force: publish a configuration whose values look moved.
  bool force = false;
  // --quiet: no banner and no progress; only the lines for the sysop.
  bool quiet = false;
  // --picture: with --show or --preview, the ANSI and ASCII bulletins as
  // pictures of a PC's text screen, written to files, not drawn.
  bool picture = false;
  // --pages=N, N-M or all: with --show or --preview=rip, the pages of a
  // RIP bulletin drawn, from 1 (|last_page| SIZE_MAX for all); both 0
  // when it is not given. The last --pages given counts.
  std::vector<const char*> pages_values;
  size_t first_page = 0;
  size_t last_page = 0;
  // -C DIR (--directory=DIR): the directories to change into, in their
  // order, before anything else is done, each relative to the one before,
  // as make and git take them.
  std::vector<const char*> directories;
  // --json: with --list, one JSON document instead of the text.
  bool json = false;
  // What the command's option was given after "=" (--preview=ansi), or
  // null.
  const char* command_value = nullptr;
  // The arguments that are not options, in their order: for --show, the
  // files to draw.
  std::vector<const char*> operands;
  // The configuration file named (the first operand), or null for the
  // default one.
  const char* config_path = nullptr;
  // The operands after the configuration file, which are ignored: an event
  // scheduler may pass its own.
  std::vector<const char*> ignored;
  // For USAGE_ERROR: what was wrong, as the line after "keldaran: " says it.
  std::string mistake;
};

// Reads |argv| as GNU tools do: an option may stand before or after the
// operands; "--" ends the options, so that a configuration whose name
// starts with "-" can follow (as can "./-name"); a lone "-" is an operand.
// Short options may be joined ("-qV"); an option's argument may follow
// it in the same word ("-CDIR", "--directory=DIR") or be the next word. A
// long option may be shortened to any prefix that names no other
// ("--chec"). --help and --version win over anything after them; an
// unknown or ambiguous option, a missing argument or two commands make
// USAGE_ERROR.
CommandLine parse_command_line(int argc, const char* const* argv);

// What --help prints on standard output.
std::string help_text();

// What --version prints on standard output: the name and the version.
std::string version_text();

// The line that follows the usage screen, off the console, and a mistake's
// message: how the program is called. The one line on standard error that
// does not begin with "keldaran: ".
std::string usage_line();

#endif  // KELDARAN_OPTIONS_OPTIONS_H_
