/*
 * Checks the wording of two kinds of message: the reason a path can't be opened, and the line that
 * sums up a run. The reasons are tested by a table whose rows pair a path, an open kind and an
 * error number with path facts filled in by hand, so the paths named need not exist. The summary
 * is read back from a Messages object that gathers several reports.
 */
#include "board/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/path_probe.h"

namespace {

// Leaves the facts about the file itself at their defaults. One flag sets both existence and
// searchability, so a directory that exists but can't be entered needs the second cleared
// afterwards.
PathFacts missing_in(const char* directory, bool exists, bool writable) {
  PathFacts facts;
  facts.directory = directory;
  facts.directory_exists = exists;
  facts.directory_searchable = exists;
  facts.directory_writable = writable;
  return facts;
}

// Builds on missing_in with /srv/bbs as an existing directory, then marks a regular file as
// present in it.
PathFacts file_in_directory(bool readable, bool writable, bool directory_writable) {
  PathFacts facts = missing_in("/srv/bbs", true, directory_writable);
  facts.exists = true;
  facts.is_regular = true;
  facts.readable = readable;
  facts.writable = writable;
  facts.size = 630;
  return facts;
}

// An error of 0 stands for no system reason, and an empty expected text for no problem found.
struct ProblemCase {
  const char* shows;
  const char* path;
  OpenKind kind;
  int error;
  PathFacts facts;
  std::string expected;
};

// Some rows differ only in the error: a missing file gives the system's words for ENOENT, but
// "there is no such file" for 0. The EROFS row has an unwritable file and directory, yet expects
// no added reason.
TEST(DiagnosticsTest, TellsTheReasonsApart) {
  PathFacts directory = file_in_directory(true, true, true);
  // The helper marked a regular file, so this flag has to be cleared as well as the directory one
  // set.
  directory.is_regular = false;
  directory.is_directory = true;
  PathFacts unreachable = missing_in("/srv/bbs/private", true, true);
  // The file also counts as not found here, but the expected reason is the directory that can't be
  // entered.
  unreachable.directory_searchable = false;
  const ProblemCase cases[] = {
      {"a missing directory", "/srv/bbs/data/USERS.DAT", OpenKind::INPUT, ENOENT,
       missing_in("/srv/bbs/data", false, false),
       "No such file or directory; the directory /srv/bbs/data does not exist"},
      {"a missing file in a directory that exists", "/srv/bbs/USERS.DAT", OpenKind::INPUT, ENOENT,
       missing_in("/srv/bbs", true, true), "No such file or directory"},
      {"a missing file, no reason given", "/srv/bbs/USERS.DAT", OpenKind::INPUT, 0,
       missing_in("/srv/bbs", true, true), "there is no such file"},
      {"a directory as the user file", "/srv/bbs", OpenKind::INPUT, EISDIR, directory,
       "Is a directory"},
      {"a directory as a bulletin", "/srv/bbs", OpenKind::OUTPUT, 0, directory,
       "it is a directory"},
      {"a user file this user may not read", "/srv/bbs/USERS.DAT", OpenKind::INPUT, EACCES,
       file_in_directory(false, false, true), "Permission denied; this user may not read the file"},
      {"a directory this user may not enter", "/srv/bbs/private/USERS.DAT", OpenKind::INPUT, EACCES,
       unreachable,
       "Permission denied; the directory /srv/bbs/private may not be entered by this user"},
      {"a read-only old bulletin", "/srv/bbs/DONORS.ANS", OpenKind::OUTPUT, EACCES,
       file_in_directory(true, false, true), "Permission denied; the file is read-only"},
      {"a bulletin directory this user may not write", "/srv/bbs/DONORS.ANS", OpenKind::OUTPUT,
       EACCES, file_in_directory(true, true, false),
       "Permission denied; this user may not make files in the directory /srv/bbs"},
      {"a new bulletin in a directory this user may not write", "/srv/bbs/DONORS.ANS",
       OpenKind::OUTPUT, EACCES, missing_in("/srv/bbs", true, false),
       "Permission denied; this user may not make files in the directory /srv/bbs"},
      {"a read-only file system: its own reason says it", "/srv/bbs/DONORS.ANS", OpenKind::OUTPUT,
       EROFS, file_in_directory(true, false, false), "Read-only file system"},
      {"an empty bulletin path", "", OpenKind::OUTPUT, ENOENT, missing_in(".", true, true),
       "No such file or directory; the path is empty (NONE skips a bulletin)"},
      {"nothing wrong to be seen", "/srv/bbs/USERS.DAT", OpenKind::INPUT, 0,
       file_in_directory(true, true, true), ""},
  };
  for (const ProblemCase& c : cases) {
    // Names the row in a failure's output, as all rows share one expectation.
    SCOPED_TRACE(c.shows);
    // A directory is shown with the system's own separators ("\\" alone on
    // Windows); the reasons hold no "/".
    EXPECT_EQ(open_problem(c.path, c.kind, c.error, c.facts), with_system_separators(c.expected));
  }
}

TEST(DiagnosticsTest, SummaryCountsAndNamesTheBulletins) {
  // The values go by position: 40 donators come before 202 users read, the reverse of the printed
  // order, and the 3 is the excluded count.
  ScanResult scan = {40, 202, false, false, 3, 0};
  Messages messages;
  // The list mixes its placements on purpose: the line groups them, created first, and the two
  // replaced paths keep their list order.
  report_summary(&messages, scan,
                 {{"text/DONATE.ANS", Placement::REPLACED},
                  {"../webexport/DONATE.ASC", Placement::REWRITTEN_IN_PLACE},
                  {"NEW.RIP", Placement::CREATED},
                  {"DONATE.RIP", Placement::REPLACED}});
  report_summary(&messages, scan, {{"/dev/null", Placement::WRITTEN_TO_DEVICE}});
  // Counts of 1 check the singular "user" and "donator"; the empty list below brings the note that
  // no bulletin is wanted.
  scan = {1, 1, false, false, 0, 0};
  report_summary(&messages, scan, {});
  // All three reports are compared at once, so their order and line ends count too.
  EXPECT_EQ(messages.text(),
            "keldaran: 202 users read, 40 donators listed, 3 excluded; created \"NEW.RIP\"; "
            "replaced \"text/DONATE.ANS\", \"DONATE.RIP\"; rewritten in place "
            "\"../webexport/DONATE.ASC\"\n"
            "keldaran: 202 users read, 40 donators listed, 3 excluded; written to \"/dev/null\"\n"
            "keldaran: 1 user read, 1 donator listed, 0 excluded; no bulletin is wanted (all three "
            "are NONE)\n");
}

}  // namespace
