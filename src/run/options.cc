/*
 * Turns the arguments into a CommandLine in one pass from left to right, and holds the texts that
 * main prints for the commands that end before a run. The pass moves through up to three states:
 * options, then the configuration name, then arguments that are only collected. The result points
 * into |argv| and copies nothing, so those strings must outlive it.
 */
#include "run/options.h"

#include <cstring>

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine command_line;
  bool options_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    // Tested first, so that nothing after the configuration acts as an option: in "BOARD.CFG
    // --help" the --help is only collected.
    if (command_line.config_path != nullptr) {
      command_line.ignored.push_back(argument);
      continue;
    }
    // An empty argument has no leading '-' either, so it becomes the path, which is then not null.
    if (options_ended || argument[0] != '-' || strcmp(argument, "-") == 0) {
      command_line.config_path = argument;
      continue;
    }
    if (strcmp(argument, "--") == 0) {
      // A second "--" is then the configuration's name.
      options_ended = true;
    } else if (strcmp(argument, "--check") == 0) {
      // The pass goes on, so a later --help, --version or unknown option replaces CHECK.
      command_line.command = Command::CHECK;
    } else if (strcmp(argument, "--help") == 0) {
      command_line.command = Command::HELP;
      return command_line;
    } else if (strcmp(argument, "--version") == 0) {
      command_line.command = Command::VERSION;
      return command_line;
    } else {
      command_line.command = Command::USAGE_ERROR;
      command_line.unknown_option = argument;
      return command_line;
    }
  }
  return command_line;
}

std::string usage_line() {
  return "Usage: keldaran [--check] [--] [CONFIG]; keldaran --help shows the options";
}

std::string help_text() {
  return "Usage: keldaran [--check] [--] [CONFIG] [IGNORED...]\n"
         "Writes a bulletin board's donator bulletins (ANSI, ASCII and RIP) from its\n"
         "user file, as the configuration file CONFIG says; without CONFIG,\n"
         "KELDARAN.CFG in the current directory (in any case of letters).\n"
         "\n"
         "  --check    read CONFIG as a run does and show each of its 48 values: its\n"
         "             number, role and line, what it was read as, and the files it\n"
         "             names; write nothing; status 1 when there is a warning\n"
         "  --help     show this help and end\n"
         "  --version  show the version and end\n"
         "  --         end the options: a CONFIG whose name starts with \"-\" follows\n"
         "             (\"./-name\" does as well)\n"
         "\n"
         "Arguments after CONFIG are ignored, with a warning. Warnings, the reason of\n"
         "a failure and the run's summary are written to standard error, after the\n"
         "console screen.\n"
         "\n"
         "Exit status: 0 when every wanted bulletin was replaced (--check: no\n"
         "warning); 1 after a failure, the usage screen, or a warning of --check;\n"
         "2 for an unknown option.\n"
         "\n"
         "Environment: NO_COLOR (not empty) draws the terminal screen without colour;\n"
         "TERM of \"dumb\", or none, writes the screen once as plain text.\n"
         "\n"
         "The manual page is keldaran(1); the sysop's manual is KELDARAN.DOC.\n";
}

// The pieces are joined at compile time, so KELDARAN_VERSION must be a string literal.
std::string version_text() { return "keldaran " KELDARAN_VERSION "\n"; }
