/*
 * Turns one read of the configuration into a report for standard output and a run of warnings in
 * Messages. run_check() drives it: it reads the configuration through an OpenedBoard, gathers the
 * warnings tied to values, paths and locks in one vector, sorts them by line, and only then adds
 * them to the messages. The helpers before it each put one kind of fact into words, and
 * CheckReport lays out the table of values and the colour scheme from the same Config and
 * ConfigSource. Once the configuration is read, a tally of warnings decides both the closing line
 * of the report and the exit status, so a new kind of warning must raise it too.
 */
#include "run/check_command.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

#include "board/board.h"
#include "board/board_user.h"
#include "board/bulletin_locks.h"
#include "board/config_file.h"
#include "board/diagnostics.h"
#include "bulletins/rip_palette.h"
#include "config/config_break.h"
#include "config/config_check.h"
#include "config/config_values.h"
#include "config/load_config.h"
#include "config/none_text.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"
#include "replace/commit_record.h"
#include "run/run.h"
#include "scan/user_record.h"

namespace {

// What the file system says of a path that the configuration names.
std::string describe_facts(const PathFacts& facts, bool user_file) {
  // A directory or a missing path returns early, so the words on reading and writing at the end
  // are added only to something that exists and is no directory.
  if (facts.is_directory) return "a directory";
  if (!facts.exists) {
    if (!facts.directory_exists) return "does not exist, nor does its directory";
    return std::string("does not exist; its directory exists and is ") +
           (facts.directory_writable ? "writable" : "not writable");
  }
  std::string text;
  if (facts.is_regular) {
    text = format_text("a file of %" PRId64 " bytes", facts.size);
    if (user_file) {
      // Whole records and what is left over are told apart, so that a file cut off in the middle
      // of a record shows. Three records and 10 bytes give "3 records and 10 bytes more"; an empty
      // file gives "0 records".
      int64_t records = facts.size / USER_RECORD_SIZE;
      int64_t extra = facts.size % USER_RECORD_SIZE;
      text += extra == 0 ? format_text(" (%" PRId64 " records)", records)
                         : format_text(" (%" PRId64 " records and %" PRId64 " bytes more)", records,
                                       extra);
    }
  } else if (facts.is_pipe) {
    text = user_file ? "a named pipe (a run waits for a program to write it)" : "a named pipe";
  } else if (facts.is_device) {
    text = "a device";
  } else {
    text = "neither a file nor a directory";
  }
  text += facts.readable ? ", readable" : ", not readable";
  text += facts.writable ? ", writable" : ", not writable";
  return text;
}

// A path's value; NONE and the files named get a line of their own.
std::string describe_path(int number, const char* path, std::string* facts_line) {
  // NONE has its meaning for bulletins only; a user file of that name is probed as a path like any
  // other. For NONE and for an empty path |facts_line| is left alone, and the caller then prints
  // no second line.
  bool bulletin = number != USER_FILE_VALUE;
  if (bulletin && is_none_path(path)) return "NONE (this bulletin is not written)";
  if (path[0] != '\0') {
    *facts_line = visible_absolute_path(path) + ": " + describe_facts(probe_path(path), !bulletin);
  }
  return quoted_value(path);
}

// Compares the text in the file with the plain decimal form of the value read from it. A text of
// "7" read as 7 is shown once, while "07" read as 7 differs from "7" and is shown quoted with
// "read as 7" after it, so a surprising reading can be seen.
std::string describe_number(const char* text, int value, ValueKind kind) {
  std::string shown = std::to_string(value);
  std::string described =
      strcmp(text, shown.c_str()) == 0 ? shown : quoted_value(text) + ", read as " + shown;
  if (kind == ValueKind::EXCLUSION_KEY) return described;
  // The fit is asked before the name: a code that does not fit this kind of value is reported as
  // no colour of the kind, even if it has a name elsewhere.
  const char* name = colour_fits(kind, value) ? colour_code_name(value) : nullptr;
  return described + " (" + (name != nullptr ? name : "no colour of this kind") + ")";
}

// |stored| is the text the configuration holds and decides the remarks; what is quoted is the text
// as the source keeps it. An empty |stored| gets no remark on its line end, and the length test
// also keeps the index from wrapping below zero.
std::string describe_line_text(const ConfigSource& source, int number, const char* stored) {
  std::string described = quoted_value(source.text[number - 1]);
  if (is_none_text(stored)) return described + " (NONE: not written)";
  size_t length = strlen(stored);
  if (length > 0 && stored[length - 1] != '\n') described += " (no line end)";
  return described;
}

// The part of the bulletin a colour entry paints, from its role:
// "outer frame, top and left edges" from "colour 3: outer frame, top and
// left edges, foreground".
std::string part_of(int entry) {
  std::string role = config_value_role(FIRST_COLOUR_VALUE + entry).role;
  // The role of a colour value must hold ": ", since the result of find() is used unchecked. A
  // role without ", foreground", such as a background's, keeps all that follows the prefix.
  role = role.substr(role.find(": ") + 2);
  size_t kind = role.rfind(", foreground");
  if (kind != std::string::npos) role.resize(kind);
  return role;
}

// Holds references to the configuration and its source, not copies, so both must outlive it. The
// RIP indices are worked out once, in the constructor, and colour_scheme() reads them for its rows
// and for its closing check.
class CheckReport {
 public:
  CheckReport(const Config& config, const ConfigSource& source, bool colour)
      : config_(config), source_(source), colour_(colour) {
    map_rip_colours(config.colour_code, rip_colour_);
  }

  void values(std::string* out) {
    *out += "value  line  role = as read\n";
    // Values are numbered from 1 and the arrays of the source from 0, hence the "number - 1" here
    // and in the helpers. A line of 0 means that the value has no line in the file, and is shown
    // as "-".
    for (int number = 1; number <= CONFIG_VALUE_COUNT; number++) {
      std::string facts;
      std::string value = describe_value(number, &facts);
      int line = source_.line[number - 1];
      std::string line_text = line == 0 ? "-" : std::to_string(line);
      *out += format_text("%5d %5s  %s = %s\n", number, line_text.c_str(),
                          config_value_role(number).role, value.c_str());
      // The indent is the width of the two number columns with their blanks, 5 + 1 + 5 + 2 = 13,
      // so the facts start under the role.
      if (!facts.empty()) *out += "             " + facts + "\n";
    }
  }

  void colour_scheme(std::string* out) {
    *out += "\ncolour scheme                              ANSI    RIP palette\n";
    // The backgrounds are single codes and get a row each; the entries after them come in pairs
    // and are handled by the next loop.
    for (int entry = MARGIN_BACKGROUND; entry <= FRAME_BACKGROUND; entry++) {
      int code = config_.colour_code[entry];
      std::string swatch = colour_ ? format_text("  \033[%dm        \033[0m", code) : "";
      row(out,
          format_text("  %-40s %-7d %2d %-14s%s", part_of(entry).c_str(), code, rip_colour_[entry],
                      rip_palette_name(rip_colour_[entry]), swatch.c_str()));
    }
    // Each pair is an attribute at |entry| and its foreground at |entry| + 1, so the step must
    // stay 2. The part's name and the RIP colour are taken from the foreground.
    for (int entry = OUTER_FRAME_TOP_LEFT_ATTRIBUTE; entry < COLOUR_CODE_COUNT; entry += 2) {
      int attribute = config_.colour_code[entry];
      int foreground = config_.colour_code[entry + 1];
      // Painted as the ANSI bulletin paints the pair: on the frame background.
      std::string swatch = colour_ ? format_text("  \033[%d;%d;%dm Keldaran \033[0m", attribute,
                                                 foreground, config_.colour_code[FRAME_BACKGROUND])
                                   : "";
      // An attribute of 1 with a foreground of 33 gives "1;33", set in the same 7 columns as the
      // single codes of the rows above.
      std::string codes = format_text("%d;%d", attribute, foreground);
      row(out, format_text("  %-40s %-7s %2d %-14s%s", part_of(entry + 1).c_str(), codes.c_str(),
                           rip_colour_[entry + 1], rip_palette_name(rip_colour_[entry + 1]),
                           swatch.c_str()));
    }
    std::string stray;
    // Attribute entries are expected to map to RIP index 0; any other index there is reported as
    // the mapping being out of step. The numbers listed are indices into colour_code, counted from
    // 0, not value numbers.
    for (int entry = OUTER_FRAME_TOP_LEFT_ATTRIBUTE; entry < COLOUR_CODE_COUNT; entry += 2) {
      if (rip_colour_[entry] != 0) stray += format_text(" %d", entry);
    }
    if (!stray.empty()) {
      *out += "  The RIP colours are out of step: entries" + stray +
              " took colours that the RIP bulletin never uses.\n";
    }
  }

 private:
  // Adds |text| as a line, without the blanks that pad it when no swatch
  // follows.
  static void row(std::string* out, std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    *out += text + "\n";
  }

  // Puts one value into words by the kind of its role. Values fill in order, so a number above
  // value_count was not reached by the file and is described as not given. |facts| is filled only
  // for paths.
  std::string describe_value(int number, std::string* facts) {
    const ConfigValueRole& role = config_value_role(number);
    bool given = number <= source_.value_count;
    switch (role.kind) {
      case ValueKind::TEXT: {
        const char* text = number == 1 ? config_.title : config_.footer_label;
        return given ? quoted_value(text) : "not given: empty";
      }
      case ValueKind::USER_FILE:
      case ValueKind::BULLETIN_PATH: {
        // The order must follow the value numbers from USER_FILE_VALUE on, as the number picks the
        // element: USER_FILE_VALUE + 1 gives the ANSI path.
        const char* paths[] = {config_.user_file, config_.ansi_path, config_.ascii_path,
                               config_.rip_path};
        std::string value = describe_path(number, paths[number - USER_FILE_VALUE], facts);
        return given ? value : "not given: empty";
      }
      case ValueKind::LINE_TEXT: {
        if (!given) return "not given: empty";
        return describe_line_text(
            source_, number, number == HEADER_VALUE ? config_.header_text : config_.trailer_text);
      }
      case ValueKind::EXCLUSION_KEY:
      case ValueKind::BACKGROUND:
      case ValueKind::ATTRIBUTE:
      case ValueKind::FOREGROUND:
        break;
    }
    // A number: an exclusion key or a colour.
    if (!given) return "not given: 0";
    // The exclusion keys are numbered below the colours, so one comparison picks the array, and
    // each array is indexed from the number of its own first value.
    int value = number < FIRST_COLOUR_VALUE ? config_.excluded[number - FIRST_EXCLUSION_VALUE]
                                            : config_.colour_code[number - FIRST_COLOUR_VALUE];
    return describe_number(source_.text[number - 1], value, role.kind);
  }

  const Config& config_;
  const ConfigSource& source_;
  bool colour_;
  int16_t rip_colour_[COLOUR_CODE_COUNT];
};

// The warnings for the files the configuration names: what would make a
// run fail at its opens, found before it.
void check_files(const Config& config, const ConfigSource& source,
                 std::vector<ConfigWarning>* warnings) {
  const char* user_file = config.user_file;
  if (user_file[0] != '\0') {
    PathFacts facts = probe_path(user_file);
    // The checks go from the first obstacle to the last: whether the file can be opened, then
    // whether it would be refused, then its size. A later one is made only when the earlier ones
    // found nothing, so the user file gives one warning at most.
    std::string problem = open_problem(user_file, OpenKind::INPUT, 0, facts);
    if (problem.empty()) problem = user_file_refusal(user_file);
    if (!problem.empty()) {
      warnings->push_back({source.line[USER_FILE_VALUE - 1], value_name(USER_FILE_VALUE) + " " +
                                                                 quoted_value(user_file) +
                                                                 " cannot be read: " + problem});
    } else if (facts.is_regular) {
      // Only a regular file has a size that can be divided into records; pipes and devices are
      // passed over.
      ConfigWarning size;
      if (check_user_file_size(source, user_file, facts.size / USER_RECORD_SIZE,
                               facts.size % USER_RECORD_SIZE, &size)) {
        warnings->push_back(size);
      }
    }
  }
  const char* bulletins[] = {config.ansi_path, config.ascii_path, config.rip_path};
  for (int kind = 0; kind < 3; kind++) {
    const char* path = bulletins[kind];
    // An empty path names nothing to probe, and NONE is a bulletin left out on purpose, so neither
    // is a problem of opening.
    if (path[0] == '\0' || is_none_path(path)) continue;
    std::string problem = open_problem(path, OpenKind::OUTPUT, 0, probe_path(path));
    if (problem.empty()) continue;
    // Relies on the three bulletin paths having successive value numbers in the order of the
    // array: |kind| 2 is the RIP path, at ANSI_PATH_VALUE + 2.
    int number = ANSI_PATH_VALUE + kind;
    warnings->push_back({source.line[number - 1], value_name(number) + " " + quoted_value(path) +
                                                      " cannot be written: " + problem});
  }
}

// What a run would find of its locks now, one line for each lock file; a
// lock file that a run would refuse is a warning.
std::string describe_locks(FileSystem* file_system, const char* config_path, const Config& config,
                           std::vector<ConfigWarning>* warnings) {
  BulletinLocks locks(file_system);
  const char* paths[] = {config.ansi_path, config.ascii_path, config.rip_path};
  std::string problem;
  // Nothing is made here: a lock file no run has made yet is free.
  if (!locks.open(config_path, paths, 3, false, &problem)) {
    warnings->push_back({0, problem});
    return "";
  }
  std::string lines;
  // The paths and the holders are read side by side: one index stands for the same lock file in
  // both and in in_user_directory().
  std::vector<std::string> files = locks.paths();
  std::vector<long> holders = locks.holders();
  for (size_t i = 0; i < files.size(); i++) {
    // The user's own lock of a directory is told only while a run holds
    // it; free, it says no more than the directory's own.
    if (locks.in_user_directory(i) && holders[i] == 0) continue;
    // A holder of 0 means nobody holds the lock, a negative one that locking does not work there,
    // and a positive one is the number of the process that holds it.
    std::string state = holders[i] == 0  ? "free"
                        : holders[i] < 0 ? "cannot be locked on this file system"
                                         : format_text(
                                               "held by process %ld; a run would wait for "
                                               "it to end",
                                               holders[i]);
    lines +=
        format_text("lock file %s: %s\n", visible_system_text(files[i]).c_str(), state.c_str());
  }
  return lines;
}

}  // namespace

int run_check(const CommandLine& command_line, FileSystem* file_system, bool colour,
              std::string* report, Messages* messages) {
  OpenedBoard board(file_system, messages, BoardUse::CHECK);
  ConfigRead read = board.read_configuration(command_line.config_path);
  const Config& config = board.config();
  // Points into |board|, as |config| refers into it, so |board| has to live until the report is
  // finished.
  const ConfigSource* source = &board.source();
  const char* config_path = board.config_path();
  // A pipe left unread still gets a report of one line, while the other failures below return with
  // |report| untouched.
  if (read == ConfigRead::PIPE_LEFT_UNREAD) {
    messages->add(
        "%sis a named pipe: it is not read here, since that waits for a program to "
        "write it, and a run would wait for its writer",
        config_location(config_path, 0).c_str());
    *report = format_text(
        "configuration file %s, read as %s: a named pipe, not read\n",
        quoted_system_text(config_path).c_str(),
        visible_system_text(with_system_separators(absolute_path(config_path))).c_str());
    return 1;
  }
  if (read != ConfigRead::READ) return 1;
  std::vector<ConfigWarning> warnings =
      check_config(config, *source, config_path, CheckScope::CHECK);
  check_files(config, *source, &warnings);
  for (ConfigWarning& warning : bulletin_spelling_warnings(file_system, config, *source)) {
    warnings.push_back(std::move(warning));
  }
  // Has to run before the sort, because it may add a warning of its own; its lines are kept aside
  // until the report is put together.
  std::string lock_lines = describe_locks(file_system, config_path, config, &warnings);
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) {
                     return (a.line == 0 ? INT32_MAX : a.line) < (b.line == 0 ? INT32_MAX : b.line);
                   });

  // Starts from the sorted warnings; what is reported outside the vector adds to it below. Ignored
  // arguments count as one warning, however many there are.
  size_t count = warnings.size();
  if (!command_line.ignored.empty()) {
    count++;
    report_ignored_arguments(messages, command_line.ignored);
  }
  for (const ConfigWarning& warning : warnings) {
    messages->add("%s%s", config_location(config_path, warning.line).c_str(), warning.text.c_str());
  }
  CommitRecord record(file_system, config_path);
  std::string why;
  // The record is examined only if it opens; one that does not open is treated as no record left.
  // Each other outcome counts as one warning and has its own message below.
  LeftRecord left =
      record.open() ? record.left_unfinished(board_user(config_path), &why) : LeftRecord::NONE;
  if (left != LeftRecord::NONE) count++;
  if (left == LeftRecord::REFUSED) report_foreign_record(messages, record.path(), why);
  if (left == LeftRecord::UNREADABLE) {
    messages->add(
        "%s: a run left this record of its commit, and it cannot be read back (%s); the next "
        "run stops on it: check the bulletins, then remove it to go on",
        quoted_value(record.path().c_str()).c_str(), visible_system_text(why).c_str());
  }
  if (left == LeftRecord::UNFINISHED) {
    messages->add(
        "%s: a run was stopped while it put its bulletins in place and left this record "
        "of its commit; the next run puts the old bulletins back first",
        quoted_value(record.path().c_str()).c_str());
  }
  // Last and alone, as a run says it.
  ConfigBreak broken;
  // Kept out of the vector so that the sort cannot move it among the others, and therefore counted
  // by hand.
  if (find_config_break(*source, &broken)) {
    count++;
    report_config_break(messages, config_location(config_path, broken.line), broken.what);
  }

  *report =
      format_text("configuration file %s, read as %s\n", quoted_system_text(config_path).c_str(),
                  visible_system_text(absolute_path(config_path)).c_str());
  *report += "relative paths are taken from " + visible_system_text(current_directory()) + "\n";
  *report += lock_lines;
  *report += format_text("%d of the 48 values given; the file ends on line %d\n\n",
                         source->value_count, source->last_line);
  CheckReport check(config, *source, colour);
  check.values(report);
  check.colour_scheme(report);
  *report +=
      "\nTo see the bulletins before callers do, with nothing written:\n"
      "  keldaran --list     who they would list, and who an exclusion key leaves out\n"
      "  keldaran --preview  the ANSI and ASCII bulletins as a caller's terminal shows them\n";
  *report += count == 0 ? "\nno warnings\n"
                        : format_text("\n%zu %s, on standard error\n", count,
                                      count == 1 ? "warning" : "warnings");
  return count == 0 ? 0 : 1;
}
