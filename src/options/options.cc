/*
 * Turns the program's arguments into a CommandLine and builds the help, usage and version texts.
 * One table of options serves both the parser and the option list of the help. parse_command_line
 * walks the arguments and hands each option word to read_option, which finds its row and then
 * either stores an argument or lets apply set a flag or the command. A step that returns false has
 * already left its outcome in the CommandLine, and parsing stops there. Whether a switch suits the
 * command is checked only once the whole line is read, because options may come in any order.
 */
#include "options/options.h"

#include <cstring>

#include "config/config_check.h"
#include "platform/format_text.h"

namespace {

// One option of the command line. A command option chooses what the
// program does; a switch sets a flag of the run. A new option is one row.
struct Option {
  const char* long_name;    // without the leading "--"
  char short_name;          // 0 for none
  // Switches and options with an argument hold RUN here as a filler: they are dealt with before
  // this field is looked at.
  Command command;          // for a command option
  // A pointer to a member, so that apply can set any switch without a branch of its own for each.
  bool CommandLine::*flag;  // for a switch, else null
  // The values "=VALUE" may give it, as "a|b|c", or null when it takes none;
  // the option may also stand without one.
  const char* values;
  // Line feeds separate the lines and none is needed at the end: help_text indents each line and
  // ends it.
  const char* help;  // its lines in --help, after the names
  // For an option that takes an argument (-C DIR): its name in --help and
  // where its arguments go; null for the others.
  const char* argument_name = nullptr;
  // Each use appends, so a repeated option keeps its arguments in the order given. The pointers
  // lead into argv, which must outlive the CommandLine.
  std::vector<const char*> CommandLine::*arguments = nullptr;
};

// The help and the message about an ambiguous name both follow this order. A new row can make a
// shortened name ambiguous that worked before: --l finds only --list as long as no other long name
// begins with l.
const Option OPTIONS[] = {
    {"check", 0, Command::CHECK, nullptr, nullptr,
     "read CONFIG as a run does and show each of its 48 values: its\n"
     "number, role and line, what it was read as, and the files it\n"
     "names; write nothing; status 1 when there is a warning"},
    {"force", 0, Command::RUN, &CommandLine::force, nullptr,
     "publish a configuration whose values look moved (a line\n"
     "deleted, added or doubled) or whose bulletin paths look\n"
     "swapped, read exactly as it stands; without it such a file\n"
     "is refused"},
    {"list", 0, Command::LIST, nullptr, nullptr,
     "read CONFIG and the user file as a run does and show who the\n"
     "bulletins would list, in their order, with each donation,\n"
     "who an exclusion key leaves out, what a run would change in\n"
     "each bulletin, and the run's totals; write nothing; status 1\n"
     "where a run would refuse the board"},
    {"json", 0, Command::RUN, &CommandLine::json, nullptr,
     "with --list: write one JSON document (the listed donators,\n"
     "those left out with their keys, the totals) instead of text"},
    {"preview", 0, Command::PREVIEW, nullptr, "ansi|ascii|rip",
     "make the bulletins a run of CONFIG would write, in scratch\n"
     "files, and draw the ANSI, then the ASCII one as a caller's\n"
     "80 x 25 terminal shows them; write no bulletin; =ansi or\n"
     "=ascii draws one, =rip makes pictures of the RIP scene;\n"
     "status 1 where a run would refuse the board"},
    {"show", 0, Command::SHOW, nullptr, nullptr,
     "draw bulletin files already on disk (ours or any other tool's)\n"
     "as --preview draws them: keldaran --show FILE..."},
    {"picture", 0, Command::RUN, &CommandLine::picture, nullptr,
     "with --show or --preview: write the ANSI and ASCII bulletins\n"
     "as pictures of a PC's 80-column text screen (DONORS.ANS.png)\n"
     "in the current directory, instead of drawing them"},
    {"pages", 0, Command::RUN, nullptr, nullptr,
     "with --show or --preview=rip: the pages of a RIP bulletin\n"
     "drawn, N, N-M or all (without it, the first 50; the pages\n"
     "are counted all the same)",
     "PAGES", &CommandLine::pages_values},
    {"quiet", 'q', Command::RUN, &CommandLine::quiet, nullptr,
     "no banner and no progress: only warnings, a failure and the\n"
     "summary (for a nightly job's log)"},
    {"directory", 'C', Command::RUN, nullptr, nullptr,
     "run as if started in DIR: CONFIG, and the paths in it, are\n"
     "read from there; each -C is taken from the one before",
     "DIR", &CommandLine::directories},
    {"help", 'h', Command::HELP, nullptr, nullptr, "show this help and end"},
    {"version", 'V', Command::VERSION, nullptr, nullptr, "show the version and end"},
};

// The option whose long name is the first |length| bytes of |name|, or
// begins with them and no other does. Null when none does; then
// |*candidates| holds the options it could be, if more than one.
const Option* find_long(const char* name, size_t length, std::vector<const Option*>* candidates) {
  // "--=x" gets here with length 0, and an empty name would count as the beginning of every row.
  if (length == 0) return nullptr;
  for (const Option& option : OPTIONS) {
    if (strncmp(option.long_name, name, length) != 0) continue;
    // A full name wins even when it also begins a longer one, so the candidates gathered so far
    // are dropped.
    if (strlen(option.long_name) == length) {
      candidates->clear();
      return &option;
    }
    candidates->push_back(&option);
  }
  // With several candidates the list stays filled; that is how the caller tells an ambiguous name
  // from an unknown one.
  if (candidates->size() != 1) return nullptr;
  const Option* only = candidates->front();
  candidates->clear();
  return only;
}

// Case counts: -C is the directory option, while -c is unknown.
const Option* find_short(char name) {
  for (const Option& option : OPTIONS) {
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

// Applies |option| as |spelled| on the command line. False when the
// command line is then over (help, version, or a mistake).
bool apply(const Option& option, const std::string& spelled, CommandLine* command_line) {
  // Switches must leave before the command test below. Their row says RUN, so "--check --quiet"
  // would otherwise be refused as two commands.
  if (option.flag != nullptr) {
    command_line->*option.flag = true;
    return true;
  }
  // These replace a command chosen earlier and end the parsing: "--list --help" shows the help,
  // and a mistake after --help is never reached.
  if (option.command == Command::HELP || option.command == Command::VERSION) {
    command_line->command = option.command;
    return false;
  }
  // RUN stands for "no command option so far". The same command twice passes, but "--list --check"
  // is a mistake.
  if (command_line->command != Command::RUN && command_line->command != option.command) {
    command_line->command = Command::USAGE_ERROR;
    command_line->mistake = spelled + " cannot go with another command";
    return false;
  }
  command_line->command = option.command;
  return true;
}

// True when |value| is one of the option's values.
bool takes_value(const Option& option, const char* value) {
  // An option without a list takes no value at all, and "--preview=" with nothing after the sign
  // is refused as well.
  if (option.values == nullptr || *value == '\0') return false;
  const char* at = option.values;
  size_t length = strlen(value);
  while (at != nullptr) {
    const char* bar = strchr(at, '|');
    size_t here = bar != nullptr ? static_cast<size_t>(bar - at) : strlen(at);
    // The lengths must agree too, so a value cannot be cut short as an option name can: "an" is
    // not taken for "ansi".
    if (here == length && strncmp(at, value, length) == 0) return true;
    at = bar != nullptr ? bar + 1 : nullptr;
  }
  return false;
}

// "ansi|ascii|rip" as "=ansi, =ascii or =rip".
std::string spelled_values(const char* values) {
  std::string spelled = std::string("=") + values;
  size_t bar;
  // "=ansi|ascii|rip" first becomes "=ansi, =ascii|rip", then "=ansi, =ascii or =rip". The
  // inserted text holds no bar, so the loop ends.
  while ((bar = spelled.find('|')) != std::string::npos) {
    bool last = spelled.find('|', bar + 1) == std::string::npos;
    spelled.replace(bar, 1, last ? " or =" : ", =");
  }
  return spelled;
}

// Returns false, as ambiguous does, so that read_option can pass the result straight on as its
// own.
bool unknown(const std::string& spelled, CommandLine* command_line) {
  command_line->command = Command::USAGE_ERROR;
  command_line->mistake = "unknown option " + quoted_system_text(spelled.c_str()) +
                          "; a configuration file whose name starts with \"-\" goes after \"--\"";
  return false;
}

// "--p" when it begins both --preview and --picture.
bool ambiguous(const std::string& spelled, const std::vector<const Option*>& candidates,
               CommandLine* command_line) {
  std::string names;
  for (size_t i = 0; i < candidates.size(); i++) {
    // Three candidates read "--preview, --picture or --pages": a comma goes before the second, and
    // "or" before the last.
    if (i > 0) names += i + 1 == candidates.size() ? " or " : ", ";
    names += std::string("--") + candidates[i]->long_name;
  }
  command_line->command = Command::USAGE_ERROR;
  command_line->mistake =
      "ambiguous option " + quoted_system_text(spelled.c_str()) + ": it may be " + names;
  return false;
}

// Gives |option| its argument |value|, or tells that it has none.
bool take_argument(const Option& option, const char* value, CommandLine* command_line) {
  // Null means the option was the last word of the command line. An empty argument, as in
  // "--pages=", is refused in the same way.
  if (value == nullptr || *value == '\0') {
    command_line->command = Command::USAGE_ERROR;
    command_line->mistake =
        option.short_name != 0
            ? format_text("the option -%c (--%s) needs %s", option.short_name, option.long_name,
                          option.argument_name)
            : format_text("the option --%s needs %s", option.long_name, option.argument_name);
    return false;
  }
  (command_line->*option.arguments).push_back(value);
  return true;
}

// Reads the argument argv[*at], which begins with "-", and the argument
// after it when the option takes that one (*at then moves on to it). False
// when the command line is then over.
bool read_option(int argc, const char* const* argv, int* at, CommandLine* command_line) {
  const char* argument = argv[*at];
  // Only looked at here; the word is used up when an option takes it and *at moves on.
  const char* next = *at + 1 < argc ? argv[*at + 1] : nullptr;
  // The caller has set aside "-" and "--", so at least one more character follows the dash or
  // dashes.
  if (argument[1] == '-') {
    const char* name = argument + 2;
    const char* equals = strchr(name, '=');
    // The name ends at the equals sign: "--prev=rip" is looked up as "prev", 4 bytes long, with
    // the value "rip".
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
    std::vector<const Option*> candidates;
    const Option* option = find_long(name, length, &candidates);
    if (option == nullptr) {
      // Cut before any equals sign, so that for "--p=rip" the message names just "--p".
      std::string spelled(argument, static_cast<size_t>(name + length - argument));
      return candidates.empty() ? unknown(argument, command_line)
                                : ambiguous(spelled, candidates, command_line);
    }
    if (option->arguments != nullptr) {
      // What follows the equals sign is the argument even when it is empty; the next word is then
      // left alone.
      if (equals != nullptr) return take_argument(*option, equals + 1, command_line);
      // The next word is taken whatever it looks like: "-C --check" names a directory "--check".
      // *at is the loop index of parse_command_line, so moving it keeps the word from being read
      // again as an option.
      if (next != nullptr) ++*at;
      return take_argument(*option, next, command_line);
    }
    // Checked before apply, so that a bad value is reported before the option has any effect.
    // Switches have no list, so "--quiet=yes" ends here too.
    if (equals != nullptr && !takes_value(*option, equals + 1)) {
      command_line->command = Command::USAGE_ERROR;
      command_line->mistake =
          option->values == nullptr
              ? "the option --" + std::string(option->long_name) + " takes no value"
              : "the option --" + std::string(option->long_name) + " takes " +
                    spelled_values(option->values) + ", not " + quoted_value(equals + 1);
      return false;
    }
    if (!apply(*option, argument, command_line)) return false;
    // Set only when a value is given, so "--preview=ansi --preview" still draws the ANSI form,
    // while of two values the later one counts.
    if (equals != nullptr) command_line->command_value = equals + 1;
    return true;
  }
  // Letters may be joined: "-qC/bbs" sets quiet and then takes "/bbs" as the directory. An option
  // with an argument ends the word.
  for (const char* letter = argument + 1; *letter != '\0'; letter++) {
    const Option* option = find_short(*letter);
    // The whole argument is named: "-board.cfg" may be a file name.
    if (option == nullptr) return unknown(argument, command_line);
    if (option->arguments != nullptr) {
      // The rest of the word is its argument ("-C/bbs"), or else the next.
      if (letter[1] != '\0') return take_argument(*option, letter + 1, command_line);
      if (next != nullptr) ++*at;
      return take_argument(*option, next, command_line);
    }
    if (!apply(*option, std::string("-") + *letter, command_line)) return false;
  }
  return true;
}

// Reads a page number of --pages: 1 to PAGE_NUMBER_MAX, in digits. False
// when |text| is none.
constexpr size_t PAGE_NUMBER_MAX = 999999999;
// The limit is kept by the nine-digit test, not by PAGE_NUMBER_MAX, so the two must change
// together. Nine digits also fit a 32-bit size_t. Refusing a leading 0 rules out page 0 along with
// "007", and |*number| is written only on success.
bool read_page_number(const std::string& text, size_t* number) {
  if (text.empty() || text.size() > 9 || text[0] == '0') return false;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  *number = value;
  return true;
}

// Reads --pages=|value| into |command_line|: "all", "N" or "N-M" with N at
// most M. False when it is none of them.
bool read_pages(const char* value, CommandLine* command_line) {
  std::string text = value;
  if (text == "all") {
    command_line->first_page = 1;
    // The largest size_t stands for no upper limit, whatever the number of pages.
    command_line->last_page = SIZE_MAX;
    return true;
  }
  // Without a dash, substr(0, npos) is the whole text, so "5" gives pages 5 to 5. "3-7" gives 3
  // and 7; "-5", "5-" and "3-7-9" fail because one part is empty or holds a dash.
  size_t dash = text.find('-');
  size_t first = 0;
  size_t last = 0;
  if (!read_page_number(text.substr(0, dash), &first)) return false;
  if (dash == std::string::npos) {
    last = first;
  } else if (!read_page_number(text.substr(dash + 1), &last) || last < first) {
    return false;
  }
  // Stored only after both ends have passed, so a refused value leaves the page range as it was.
  command_line->first_page = first;
  command_line->last_page = last;
  return true;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine command_line;
  bool options_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    // A lone "-" and an empty argument are operands, and so is every word after "--", even one
    // that begins with a dash.
    if (options_ended || argument[0] != '-' || strcmp(argument, "-") == 0) {
      command_line.operands.push_back(argument);
    } else if (strcmp(argument, "--") == 0) {
      options_ended = true;
    } else if (!read_option(argc, argv, &i, &command_line)) {
      // Returning here skips the checks below, so they can neither replace the first mistake nor
      // turn --help into one.
      return command_line;
    }
  }
  if (command_line.command == Command::SHOW && command_line.operands.empty()) {
    command_line.command = Command::USAGE_ERROR;
    command_line.mistake = "--show needs the bulletin files to draw";
    return command_line;
  }
  // Tested after the loop, since "--picture --show A.ANS" is as good as the other order.
  if (command_line.picture && command_line.command != Command::SHOW &&
      command_line.command != Command::PREVIEW) {
    command_line.command = Command::USAGE_ERROR;
    command_line.mistake = "--picture goes with --show or --preview";
    return command_line;
  }
  if (!command_line.pages_values.empty()) {
    // The null test must precede strcmp: a plain --preview has no value, and --pages is then
    // refused.
    bool rip_preview = command_line.command == Command::PREVIEW &&
                       command_line.command_value != nullptr &&
                       strcmp(command_line.command_value, "rip") == 0;
    if (command_line.command != Command::SHOW && !rip_preview) {
      command_line.command = Command::USAGE_ERROR;
      command_line.mistake = "--pages goes with --show or --preview=rip";
      return command_line;
    }
    // Of several --pages only the last is read; the earlier ones are not even checked.
    if (!read_pages(command_line.pages_values.back(), &command_line)) {
      command_line.command = Command::USAGE_ERROR;
      command_line.mistake = "--pages takes N, N-M or all, pages counted from 1 up to " +
                             std::to_string(PAGE_NUMBER_MAX) + " and N not past M, not " +
                             quoted_value(command_line.pages_values.back());
      return command_line;
    }
  }
  if (command_line.json && command_line.command != Command::LIST) {
    command_line.command = Command::USAGE_ERROR;
    command_line.mistake = "--json goes with --list";
    return command_line;
  }
  // For --show the operands are the files to draw and stay where they are. Otherwise the first one
  // is the configuration, and the rest are set apart as ignored.
  if (command_line.command != Command::SHOW && !command_line.operands.empty()) {
    command_line.config_path = command_line.operands[0];
    command_line.ignored.assign(command_line.operands.begin() + 1, command_line.operands.end());
  }
  return command_line;
}

// Has no line end of its own; main adds it after the mistake and this line.
std::string usage_line() {
  return "Usage: keldaran [OPTION]... [--] [CONFIG]; keldaran --help shows the options";
}

std::string help_text() {
  std::string text =
      "Usage: keldaran [OPTION]... [--] [CONFIG]\n"
      "  or:  keldaran --show FILE...\n"
      "Writes a bulletin board's donator bulletins (ANSI, ASCII and RIP) from its\n"
      "user file, as the configuration file CONFIG says; without CONFIG,\n"
      "KELDARAN.CFG in the current directory (in any case of letters).\n"
      "\n";
  // The option list comes from the table, so a new row appears here without a change to the fixed
  // text around it.
  for (const Option& option : OPTIONS) {
    std::string names = option.short_name != 0
                            ? format_text("  -%c, --%s", option.short_name, option.long_name)
                            : format_text("      --%s", option.long_name);
    if (option.values != nullptr) names += "[=FORM]";
    if (option.argument_name != nullptr) names += std::string("=") + option.argument_name;
    // Names too long for their column stand on a line of their own.
    if (names.size() > 16) {
      // Names of up to 16 characters leave at least one space before the help at column 17. "
      // --check" has 13 and shares its line; "  -C, --directory=DIR" has 21 and does not. Once
      // cleared, the names are padded to 17 blanks below.
      text += names + "\n";
      names.clear();
    }
    // The first help line beside the names, the others below it.
    const char* line = option.help;
    bool first = true;
    while (*line != '\0') {
      const char* end = strchr(line, '\n');
      size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
      text += first ? format_text("%-17s", names.c_str()) : std::string(17, ' ');
      text.append(line, length);
      text += '\n';
      first = false;
      // Steps over the line feed too. The last line has none, so the pointer stops on the
      // terminating zero instead of passing it.
      line += length + (end != nullptr ? 1 : 0);
    }
  }
  text +=
      "      --       end the options: a CONFIG whose name starts with \"-\" follows\n"
      "               (\"./-name\" does as well)\n"
      "\n"
      "Options may stand before or after CONFIG, and a long option may be cut\n"
      "short to any beginning that names no other (--chec). Further arguments\n"
      "after CONFIG are ignored, with a warning. Warnings, the reason of a\n"
      "failure and the run's summary are written to standard error, after the\n"
      "console screen.\n"
      "\n"
      "Examples:\n"
#ifdef _WIN32
      "  keldaran -C C:\\BBS          write the bulletins of C:\\BBS\\KELDARAN.CFG\n"
      "  keldaran --check BOARD.CFG   show what BOARD.CFG holds; write nothing\n"
      "  keldaran --preview=ansi      draw the ANSI bulletin a run would write\n"
#else
      "  keldaran -C /bbs             write the bulletins of /bbs/KELDARAN.CFG\n"
      "  keldaran --check BOARD.CFG   show what BOARD.CFG holds; write nothing\n"
      "  keldaran --preview=ansi      draw the ANSI bulletin a run would write\n"
#endif
      "\n"
      "Exit status: 0 when every wanted bulletin was put in place (--check: no\n"
      "warning); 1 after a failure, a configuration refused, the usage screen,\n"
      "a warning of --check, or a failed write to standard output or standard\n"
      "error; 2 for a mistake on the command line.\n"
      "\n"
      "Environment:\n"
      "  KELDARAN_LOCK_WAIT  seconds a run waits for another run that writes into\n"
      "                      the same directories to end (default 300, 0 to 86400)\n"
      "  NO_COLOR            (not empty) draws the terminal screen without colour\n"
      "  PAGER               the pager for a drawing taller than the terminal, or on\n"
      "                      one narrower than 80 columns\n"
#ifdef _WIN32
      "                      (without it, less when less.exe is on the PATH)\n"
      "  TMP, TEMP           where the new bytes of a bulletin rewritten in place wait\n"
      "                      until they are put in place (TMP, else TEMP, else the\n"
      "                      user's profile directory; where it takes no file,\n"
      "                      beside the bulletin); a bulletin replaced whole is made\n"
      "                      beside the old one\n"
#else
      "                      (without it, less -R, and -S on a narrow terminal, when\n"
      "                      it is installed)\n"
      "  TERM                \"dumb\", or none, writes the screen once as plain text,\n"
      "                      as a terminal narrower than 80 columns gets it\n"
      "  TMPDIR              where the new bytes of a bulletin rewritten in place wait\n"
      "                      until they are put in place (default /tmp; where it\n"
      "                      takes no file, beside the bulletin, or /tmp); a bulletin\n"
      "                      replaced whole is made beside the old one\n"
#endif
      "\n"
      "The manual page is keldaran(1); the sysop's manual is KELDARAN.DOC.\n";
  return text;
}

// KELDARAN_VERSION must be a string literal, since it is joined to its neighbours at compile time.
std::string version_text() { return "keldaran " KELDARAN_VERSION "\n"; }
