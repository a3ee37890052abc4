// The lines that explain a failure, and the one that sums up a run that
// went through. A failure's line says which file it was, where the
// configuration names it, its path and the directory a relative path was
// taken from, and the system's reason, told apart by what the file system
// says of the path: a missing directory, a directory as path, a permission
// problem, a read-only file.
#ifndef KELDARAN_BOARD_DIAGNOSTICS_H_
#define KELDARAN_BOARD_DIAGNOSTICS_H_

#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/path_probe.h"
#include "replace/bulletin_output.h"
#include "scan/scan_users.h"

// Whether a file is opened to be read or to be written.
enum class OpenKind { INPUT, OUTPUT };

enum class FileRole {
  CONFIGURATION,
  USER_FILE,
  ANSI_BULLETIN,
  ASCII_BULLETIN,
  RIP_BULLETIN,
  COMMIT_RECORD,
};

// "configuration file", "user file", "ANSI bulletin", ..., "commit record"
const char* file_role_name(FileRole role);

// What keeps |path| from being opened for |kind|, from the system's error
// number |error| (0 when none was given) and from |facts|, what the file
// system says of the path now: "No such file or directory; the directory
// /srv/bbs/data does not exist". Empty when neither shows a problem.
std::string open_problem(const char* path, OpenKind kind, int error, const PathFacts& facts);

// Where a path of the configuration stands, as a message begins with it:
// "KELDARAN.CFG:11: ". Empty for a path from the command line.
std::string config_location(const char* config_path, int line);

// Each of |items| quoted, with |separator| between them.
std::string quoted_list(const std::vector<std::string>& items, const char* separator);

// " (relative to /srv/bbs)" for a relative path; empty for an absolute one.
std::string relative_note(const char* path);

// Each adds one line to |messages|. |location| is a config_location.
void report_open_failure(Messages* messages, const std::string& location, FileRole role,
                         const char* path, OpenKind kind, int error);
void report_refusal(Messages* messages, const std::string& location, FileRole role,
                    const char* path, const std::string& reason);
// Something at the commit record's name |record_path| that a run refuses
// to act on, for |reason| (CommitRecord's words).
void report_foreign_record(Messages* messages, const std::string& record_path,
                           const std::string& reason);
// What stands at the spare commit record's name is not the run's own file:
// it is passed over, and why.
void report_foreign_spare(Messages* messages, const std::string& spare_path,
                          const std::string& reason);
void report_read_failure(Messages* messages, const std::string& location, FileRole role,
                         const char* path, int error);
void report_write_failure(Messages* messages, const std::string& location, FileRole role,
                          const char* path, int error);
// A bulletin that another program still held open after the run had
// waited |waited_seconds| for it to let go: nothing was replaced.
void report_in_use(Messages* messages, const std::string& location, FileRole role, const char* path,
                   int waited_seconds);

// A bulletin whose failed rewrite in place may have left it part-written:
// no copy of its old bytes could be kept, or written back.
void report_part_written(Messages* messages, const std::string& location, FileRole role,
                         const char* path, int error, bool copy_kept);

// Each directory of |tried| where no scratch file could be made, with its
// reason: "/tmp: No space left on device; its own directory ...".
std::string scratch_places(const std::vector<ScratchTried>& tried);

// A bulletin to rewrite in place that could not be opened, as no scratch
// file for its new bytes could be made in any of |tried|.
void report_scratch_failure(Messages* messages, const std::string& location, FileRole role,
                            const char* path, const std::vector<ScratchTried>& tried);

// The new name of the bulletin at |path| stands in its directory, but that
// directory could not be opened to be synced, for |error|.
// The directory of the commit record |record_path| could not be opened to
// sync the record's name, for |error|.
void report_unsynced_record(Messages* messages, const char* record_path, int error);
void report_unsynced_directory(Messages* messages, const std::string& location, FileRole role,
                               const char* path, int error);

// The run refused the configuration, broken as |what| says (see
// find_config_break).
void report_config_refusal(Messages* messages, const std::string& location,
                           const std::string& what);

// The same for --check: what a run would do with it.
void report_config_break(Messages* messages, const std::string& location, const std::string& what);

// The line (without its line feed) that says standard output
// could not be written, for the system's reason |error|; with
// |bulletins_placed| it says that the run's bulletins stay in place.
std::string standard_output_failure(int error, bool bulletins_placed);

// The run was stopped by a failure it did not expect: out of memory when
// |cause| is null, else |cause|. |bulletins_placed| says whether the
// bulletins were already in place.
void report_stopping_failure(Messages* messages, const char* cause, bool bulletins_placed);

// The warning that the arguments after the configuration file are ignored.
void report_ignored_arguments(Messages* messages, const std::vector<const char*>& ignored);

// How a bulletin reached its path.
enum class Placement {
  CREATED,             // a new file where there was none
  REPLACED,            // a new file took the old one's place
  REWRITTEN_IN_PLACE,  // the old file's bytes were written over
  WRITTEN_TO_DEVICE,   // a device or a pipe, written directly
  UNCHANGED,           // the new bytes were the old ones: the file was left
};

struct PlacedBulletin {
  const char* path;
  Placement placement;
};

// The line after a run that went through: records read, donators listed and
// excluded, and the bulletins put in place, in the order of the run.
void report_summary(Messages* messages, const ScanResult& scan,
                    const std::vector<PlacedBulletin>& placed);

// The summary's totals: "40 users read, 15 donators listed, 2 excluded".
std::string scan_totals(const ScanResult& scan);

#endif  // KELDARAN_BOARD_DIAGNOSTICS_H_
