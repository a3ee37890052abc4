/*
 * Turns the failures and results of a run into the lines its user reads. Many of the reports are
 * built from the same pieces: the caller's location, the role's name, the path as shown_path()
 * quotes it, the current directory when the path is relative, and a reason. Nothing is kept
 * between calls. Error numbers are handed in by the caller, while facts about a path are probed as
 * the line is made, so they describe the file at that moment and not when the operation failed.
 */
#include "board/diagnostics.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "config/config_check.h"
#include "platform/format_text.h"

namespace {

// The directory a path lies in, as an absolute path.
std::string absolute_directory(const PathFacts& facts) {
  // A bare "." would not tell the reader where to look, so the current directory's own path stands
  // in for it.
  if (facts.directory == ".") return visible_system_text(current_directory());
  return visible_absolute_path(facts.directory.c_str());
}

// A path as a message shows it: the configuration file's (and the commit
// record's, named after it) as the command line gave it, the others as the
// configuration gives them.
std::string shown_path(FileRole role, const char* path) {
  return role == FileRole::CONFIGURATION || role == FileRole::COMMIT_RECORD
             ? quoted_system_text(path)
             : quoted_value(path);
}

// Zero takes the plural: 0 users, 1 user, 2 users.
const char* plural(int64_t count, const char* one, const char* more) {
  return count == 1 ? one : more;
}

}  // namespace

const char* file_role_name(FileRole role) {
  // In the order of FileRole.
  static const char* const NAMES[] = {"configuration file", "user file",    "ANSI bulletin",
                                      "ASCII bulletin",     "RIP bulletin", "commit record"};
  // COMMIT_RECORD has to stay the last role, since the number of names is checked against it. The
  // check finds a missing name, but two names in the wrong order would still build.
  static_assert(sizeof NAMES / sizeof NAMES[0] == static_cast<size_t>(FileRole::COMMIT_RECORD) + 1);
  return NAMES[static_cast<int>(role)];
}

// Joins the system's reason with what the probed facts add to it. An input that exists but may not
// be read, failing with EACCES, gives "Permission denied; this user may not read the file" where
// the system words it so. The first test that fits wins, so a cause that explains the later ones
// has to stand before them. The result is empty when neither the error nor the facts explain the
// failure.
std::string open_problem(const char* path, OpenKind kind, int error, const PathFacts& facts) {
  std::string detail;
  bool output = kind == OpenKind::OUTPUT;
  if (path[0] == '\0') {
    detail = output ? "the path is empty (NONE skips a bulletin)" : "the path is empty";
  } else if (error == EBUSY) {
    // The system's own words for it do not say so.
    return "the file is in use by another program";
  } else if (facts.is_directory) {
    // The system's reason may say it already.
    if (error != EISDIR) detail = "it is a directory";
  } else if (!facts.exists) {
    // The directory is judged from the outside in: one that is missing cannot be entered, and one
    // that may not be entered can hide a file that does exist, so "no such file" comes last.
    if (!facts.directory_exists) {
      detail = "the directory " + absolute_directory(facts) + " does not exist";
    } else if (!facts.directory_searchable) {
      detail = "the directory " + absolute_directory(facts) + " may not be entered by this user";
    } else if (output && !facts.directory_writable) {
      detail = "this user may not make files in the directory " + absolute_directory(facts);
    } else if (!output && error == 0) {
      // Said only without an error number, because the system's own reason would otherwise follow
      // the same fact in other words.
      detail = "there is no such file";
    }
  } else if (error == EROFS) {
    // The system's reason says it all.
  } else if (!output && !facts.readable) {
    detail = "this user may not read the file";
  } else if (output && !facts.writable) {
    detail = "the file is read-only";
  } else if (output && facts.is_regular && !facts.directory_writable) {
    // The new bulletin is made beside the old one.
    detail = "this user may not make files in the directory " + absolute_directory(facts);
  }
  // strerror is not asked about 0, which it would describe as a success.
  std::string reason = error != 0 ? strerror(error) : "";
  if (reason.empty()) return detail;
  if (detail.empty()) return reason;
  return reason + "; " + detail;
}

std::string config_location(const char* config_path, int line) {
  if (line == 0) return visible_system_text(config_path) + ": ";
  return format_text("%s:%d: ", visible_system_text(config_path).c_str(), line);
}

// The note brings its own leading space, so that it can follow the quoted path directly and leave
// no gap when the path is absolute.
std::string relative_note(const char* path) {
  if (is_absolute_path(path)) return "";
  return " (relative to " + visible_system_text(current_directory()) + ")";
}

void report_open_failure(Messages* messages, const std::string& location, FileRole role,
                         const char* path, OpenKind kind, int error) {
  std::string problem = open_problem(path, kind, error, probe_path(path));
  // Reached when |error| is 0 and the probe finds nothing wrong, as when a missing file has
  // appeared since the attempt.
  if (problem.empty()) problem = "the system gave no reason";
  messages->add("%scannot open the %s %s%s: %s", location.c_str(), file_role_name(role),
                shown_path(role, path).c_str(), relative_note(path).c_str(), problem.c_str());
}

// Takes its reason in words instead of an error number, and probes nothing.
void report_refusal(Messages* messages, const std::string& location, FileRole role,
                    const char* path, const std::string& reason) {
  messages->add("%srefused to write the %s %s%s: %s", location.c_str(), file_role_name(role),
                shown_path(role, path).c_str(), relative_note(path).c_str(), reason.c_str());
}

void report_read_failure(Messages* messages, const std::string& location, FileRole role,
                         const char* path, int error) {
  std::string reason = error != 0 ? strerror(error) : "a read failed";
  // On POSIX systems a directory can be opened for reading and fails only when it is read, so it
  // may first be noticed here. EISDIR already says as much, and gets no second mention.
  if (probe_path(path).is_directory && error != EISDIR) reason += "; it is a directory";
  messages->add("%scannot read the %s %s%s: %s", location.c_str(), file_role_name(role),
                shown_path(role, path).c_str(), relative_note(path).c_str(), reason.c_str());
}

void report_config_refusal(Messages* messages, const std::string& location,
                           const std::string& what) {
  messages->add(
      "%srefused to publish: %s; no bulletin was replaced (--check shows every value; --force "
      "publishes the file as it stands)",
      location.c_str(), what.c_str());
}

// Worded for a command that does not publish: it tells what a run would do, and so says nothing of
// bulletins being left alone, as report_config_refusal() does.
void report_config_break(Messages* messages, const std::string& location, const std::string& what) {
  messages->add("%sa run refuses to publish this file: %s (--force publishes it as it stands)",
                location.c_str(), what.c_str());
}

// The line is returned whole, with the program's name in front, instead of being added to a
// Messages. |error| has to be a real error number, since 0 has no wording of its own here.
std::string standard_output_failure(int error, bool bulletins_placed) {
  return format_text(
      "keldaran: cannot write to standard output: %s%s", strerror(error),
      bulletins_placed ? "; the bulletins of this run are in place all the same" : "");
}

// A null |cause| means that memory ran out. |bulletins_placed| covers the whole set: there are no
// words for a set replaced in part, so the caller must not use this report for one.
void report_stopping_failure(Messages* messages, const char* cause, bool bulletins_placed) {
  std::string what = cause == nullptr ? "ran out of memory" : std::string("stopped: ") + cause;
  messages->add(
      "%s; the run was stopped %s", what.c_str(),
      bulletins_placed ? "after every bulletin was replaced" : "and no bulletin was replaced");
}

// Says nothing about what is left in the file; report_part_written() is for a file whose old bytes
// may be damaged.
void report_write_failure(Messages* messages, const std::string& location, FileRole role,
                          const char* path, int error) {
  std::string reason = error != 0 ? strerror(error) : "a write failed";
  messages->add("%scannot write the %s %s%s: %s", location.c_str(), file_role_name(role),
                shown_path(role, path).c_str(), relative_note(path).c_str(), reason.c_str());
}

// The line states that no bulletin was replaced, so it fits only a failure met before the first
// replacement.
void report_in_use(Messages* messages, const std::string& location, FileRole role, const char* path,
                   int waited_seconds) {
  messages->add(
      "%scannot replace the %s %s%s: the file is in use by another program, still after %d "
      "second%s (KELDARAN_LOCK_WAIT sets how long a run waits); no bulletin was replaced",
      location.c_str(), file_role_name(role), shown_path(role, path).c_str(),
      relative_note(path).c_str(), waited_seconds, waited_seconds == 1 ? "" : "s");
}

// Each value of |copy_kept| makes a statement the caller must be able to keep. True says that the
// next run restores the old bytes, so the copy has to outlive this run; false gives a file that
// cannot be read as the cause, and fits no other reason for having no copy.
void report_part_written(Messages* messages, const std::string& location, FileRole role,
                         const char* path, int error, bool copy_kept) {
  std::string reason = error != 0 ? strerror(error) : "a write failed";
  messages->add(
      "%scannot write the %s %s%s: %s; it is left perhaps part-written, as %s", location.c_str(),
      file_role_name(role), shown_path(role, path).c_str(), relative_note(path).c_str(),
      reason.c_str(),
      copy_kept
          ? "its old bytes could not be written back (the next run puts them back)"
          : "no copy of its old bytes could be kept (this user may write it but not read it)");
}

// Places are listed in the order of |tried|, each with its own error. A first place beside the
// bulletin, with no directory given and EACCES, reads "its own directory: Permission denied"; the
// next follows after "; ". An empty list gives an empty string.
std::string scratch_places(const std::vector<ScratchTried>& tried) {
  std::string where;
  for (const ScratchTried& place : tried) {
    where += where.empty() ? "" : "; ";
    // Without a directory to show, the words stand alone, so that no empty pair of quotes appears.
    if (place.beside_bulletin) {
      where += place.directory.empty()
                   ? std::string("its own directory")
                   : "its own directory " + quoted_system_text(place.directory.c_str());
    } else {
      where += quoted_system_text(place.directory.c_str());
    }
    where += ": ";
    where += place.error != 0 ? strerror(place.error) : "the system gave no reason";
  }
  return where;
}

void report_scratch_failure(Messages* messages, const std::string& location, FileRole role,
                            const char* path, const std::vector<ScratchTried>& tried) {
  std::string where = scratch_places(tried);
  messages->add(
      "%scannot open the %s %s%s: it is rewritten in place, and no scratch file for its new "
      "bytes could be made (%s)",
      location.c_str(), file_role_name(role), shown_path(role, path).c_str(),
      relative_note(path).c_str(), where.c_str());
}

// A warning about a bulletin already in place, not a failure to write it. The directory is shown
// as an absolute path, which is why relative_note() is not needed. |error| must not be 0, as it
// goes to strerror unchecked.
void report_unsynced_directory(Messages* messages, const std::string& location, FileRole role,
                               const char* path, int error) {
  messages->add(
      "%scannot sync the directory %s of the %s %s: %s; its new name is in place, but a power "
      "cut soon after this run may lose it",
      location.c_str(), absolute_directory(probe_path(path)).c_str(), file_role_name(role),
      shown_path(role, path).c_str(), strerror(error));
}

// Fits only once the commit is over: it speaks of the bulletins as in place and of the danger as
// past.
void report_unsynced_record(Messages* messages, const char* record_path, int error) {
  messages->add(
      "cannot sync the directory %s of the commit record %s: %s; the bulletins are in place, "
      "but a power cut during the commit could have lost the record that puts a mixed set back",
      absolute_directory(probe_path(record_path)).c_str(), quoted_value(record_path).c_str(),
      strerror(error));
}

// Every argument brings a space before it, so the list can follow the colon directly. Meant for at
// least one argument: an empty list would still add a line, about 0 arguments.
void report_ignored_arguments(Messages* messages, const std::vector<const char*>& ignored) {
  std::string listed;
  for (const char* argument : ignored) {
    listed += ' ';
    listed += quoted_system_text(argument);
  }
  messages->add("ignored %zu %s after the configuration file:%s", ignored.size(),
                ignored.size() == 1 ? "argument" : "arguments", listed.c_str());
}

// |placed| has to include the bulletins left unchanged, because an empty list is told as all three
// being NONE. A new Placement needs a row in the table below: without one, its bulletins would
// drop out of the line.
void report_summary(Messages* messages, const ScanResult& scan,
                    const std::vector<PlacedBulletin>& placed) {
  // One group for each way, in the order of the run's bulletins.
  const struct {
    Placement placement;
    const char* words;
  } groups[] = {{Placement::CREATED, "created "},
                {Placement::REPLACED, "replaced "},
                {Placement::REWRITTEN_IN_PLACE, "rewritten in place "},
                {Placement::WRITTEN_TO_DEVICE, "written to "},
                {Placement::UNCHANGED, "unchanged "}};
  std::string bulletins;
  for (const auto& group : groups) {
    std::string paths;
    for (const PlacedBulletin& bulletin : placed) {
      if (bulletin.placement != group.placement) continue;
      // The group's words go before its first path alone, and a comma before each later one. With
      // A and B created and C unchanged, the line reads: created A, B; unchanged C.
      paths += paths.empty() ? group.words : ", ";
      paths += quoted_value(bulletin.path);
    }
    if (paths.empty()) continue;
    bulletins += bulletins.empty() ? paths : "; " + paths;
  }
  if (bulletins.empty()) bulletins = "no bulletin is wanted (all three are NONE)";
  messages->add("%s; %s", scan_totals(scan).c_str(), bulletins.c_str());
}

// The format macros have to match the widths of the ScanResult fields, since the arguments are
// read by them: a field given another type needs its macro changed too. One user, no donators and
// 3 excluded give "1 user read, 0 donators listed, 3 excluded".
std::string scan_totals(const ScanResult& scan) {
  return format_text("%" PRId64 " %s read, %" PRIu32 " %s listed, %" PRId64 " excluded",
                     scan.record_count, plural(scan.record_count, "user", "users"),
                     scan.donor_count, plural(scan.donor_count, "donator", "donators"),
                     scan.excluded_count);
}

void report_foreign_record(Messages* messages, const std::string& record_path,
                           const std::string& reason) {
  messages->add(
      "%s: not this run's commit record: %s; it is never read or acted on, and no "
      "bulletin is replaced while it stands (remove it, after checking the bulletins if "
      "a run of this board was stopped half-way)",
      quoted_value(record_path.c_str()).c_str(), visible_system_text(reason).c_str());
}

// Milder than report_foreign_record(): a strange spare costs each run the making of a new record,
// but does not keep bulletins from being replaced.
void report_foreign_spare(Messages* messages, const std::string& spare_path,
                          const std::string& reason) {
  messages->add(
      "%s: not this run's spare commit record: %s; it is left as it is, and each run makes its "
      "record anew while it stands",
      quoted_value(spare_path.c_str()).c_str(), visible_system_text(reason).c_str());
}

// The separator goes between items only, so three items take two and an empty list gives an empty
// string. Quoting each item keeps a separator inside a value apart from one between values.
std::string quoted_list(const std::vector<std::string>& items, const char* separator) {
  std::string list;
  for (const std::string& item : items) {
    list += list.empty() ? "" : separator;
    list += quoted_value(item.c_str());
  }
  return list;
}
