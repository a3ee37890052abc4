/*
 * Opens a board for a run or for a command that only looks: reads its configuration, waits for the
 * bulletin locks, then opens and scans the user file. The steps share the configuration, the note
 * of the line each value stood on, and the locks, so the configuration must be read first; the
 * locks, the warnings and the user file all draw on it. Failures and warnings go to one message
 * list, with the configuration's path and line put before most of them. For a run the locks stay
 * held after they are taken, and recovery puts back the bulletins of a run that was stopped
 * midway.
 */
#include "board/board.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "board/board_user.h"
#include "board/diagnostics.h"
#include "config/config_check.h"
#include "config/config_values.h"
#include "config/none_text.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"

// Both pointers are kept as given and not owned, so the file system and the message list must
// outlive the board.
OpenedBoard::OpenedBoard(FileSystem* file_system, Messages* messages, BoardUse use)
    : file_system_(file_system), messages_(messages), use_(use), locks_(file_system) {}

ConfigRead OpenedBoard::read_configuration(const char* named_path) {
  ConfigRead read = read_config_file(file_system_, named_path, use_ != BoardUse::CHECK,
                                     &config_file_, &config_, source_.get(), messages_);
  // Kept apart from the open file, as messages and the commit record need the path after the file
  // is closed.
  config_path_ = config_file_.path;
  // Only the run keeps the file open, so that no bulletin can be written
  // over it.
  if (use_ != BoardUse::RUN) config_file_.file.reset();
  return read;
}

void OpenedBoard::tell(const std::vector<ConfigWarning>& warnings) {
  for (const ConfigWarning& warning : warnings) {
    messages_->add("%s%s", config_location(config_path_, warning.line).c_str(),
                   warning.text.c_str());
  }
}

void OpenedBoard::warn_of_configuration() {
  tell(check_config(config_, *source_, config_path_,
                    use_ == BoardUse::CHECK ? CheckScope::CHECK : CheckScope::RUN));
}

void OpenedBoard::warn_of_bulletin_spellings() {
  tell(bulletin_spelling_warnings(file_system_, config_, *source_));
}

// Gives a warning for each bulletin path that names no file while a file differing only in case is
// there, such as BULLETIN.ANS configured and bulletin.ans on the disk. Empty paths, NONE and paths
// that exist are passed over.
std::vector<ConfigWarning> bulletin_spelling_warnings(FileSystem* file_system, const Config& config,
                                                      const ConfigSource& source) {
  std::vector<ConfigWarning> warnings;
  const char* paths[BULLETIN_FORMS] = {config.ansi_path, config.ascii_path, config.rip_path};
  for (int kind = 0; kind < BULLETIN_FORMS; kind++) {
    const char* path = paths[kind];
    if (path[0] == '\0' || is_none_path(path) || probe_path_kind(path).exists) continue;
    char found[CONFIG_VALUE_MAX + 256];
    // Where names ignore case the path is a file already; the file system
    // finds the name as spelt when it is there after all.
    if (!file_system->find_name_ignoring_case(path, found, sizeof found) ||
        strcmp(found, path) == 0) {
      continue;
    }
    // Rests on the three path values standing together in the order ANSI, ASCII, RIP, the order of
    // paths above.
    int number = ANSI_PATH_VALUE + kind;
    std::string configured = quoted_value(path);
    warnings.push_back(
        {source.line[number - 1],
         format_text("%s %s is no file, but %s is, which differs only in case; a run writes "
                     "%s beside it, and a board that shows %s goes on showing the old bulletin "
                     "(spell the value as the file is spelt)",
                     value_name(number).c_str(), configured.c_str(), quoted_value(found).c_str(),
                     configured.c_str(), quoted_value(found).c_str())});
  }
  return warnings;
}

bool OpenedBoard::find_break(ConfigBreak* broken) const {
  return find_config_break(*source_, broken);
}

// The scan is what finds the user file empty, so before it the answer rests on the configuration
// alone. With force neither reason counts.
bool OpenedBoard::run_would_refuse(bool forced) const {
  ConfigBreak broken;
  return !forced && (find_break(&broken) || user_file_empty_);
}

// Null stands for a bulletin that is not wanted; recover() passes it on in its place, so that the
// other forms keep their index.
const char* OpenedBoard::bulletin_path(int kind) const {
  const char* paths[BULLETIN_FORMS] = {config_.ansi_path, config_.ascii_path, config_.rip_path};
  return is_none_path(paths[kind]) ? nullptr : paths[kind];
}

std::string OpenedBoard::location(int value) const {
  return config_location(config_path_, source_->line[value - 1]);
}

// The screen may be null, and is handed on to the wait for the locks only in a run. On false the
// caller must not go on to the bulletins.
bool OpenedBoard::take_locks(LockScreen* screen, bool warn_at_once) {
  // The run's every file in the board is made after this, as its user.
  if (use_ == BoardUse::RUN && !run_as_board_user(config_path_, messages_)) {
    if (screen != nullptr) screen->show_failure();
    return false;
  }
  wait_seconds_ = lock_wait_seconds(messages_, warn_at_once);
  const char* paths[BULLETIN_FORMS] = {config_.ansi_path, config_.ascii_path, config_.rip_path};
  // The configuration's directory is locked too: the commit record lies
  // beside it.
  if (!take_bulletin_locks(file_system_, use_ == BoardUse::RUN ? screen : nullptr, messages_,
                           config_path_, paths, BULLETIN_FORMS, wait_seconds_, &locks_)) {
    return false;
  }
  // A command that only reads has seen that no run is under way.
  if (use_ != BoardUse::RUN) locks_.release_all();
  return true;
}

// The form's number is the index its path had in take_locks(), which must have succeeded before
// this is called.
std::unique_ptr<Directory> OpenedBoard::take_bulletin_directory(BulletinForm form,
                                                                std::string* name) {
  return locks_.take_output_directory(static_cast<int>(form), name);
}

// True means the run may go on: there was nothing to recover, or the old bulletins are dealt with.
// False means the record was refused or the work is incomplete, and a message says why.
bool OpenedBoard::recover() {
  record_ = std::make_unique<CommitRecord>(file_system_, config_path_);
  if (!record_->open()) return true;
  const char* paths[BULLETIN_FORMS];
  for (int kind = 0; kind < BULLETIN_FORMS; kind++) paths[kind] = bulletin_path(kind);
  Recovery recovery = record_->recover(paths, BULLETIN_FORMS);
  if (!recovery.found) return true;
  if (recovery.refused) {
    report_foreign_record(messages_, record_->path(), recovery.refusal);
    return false;
  }
  std::string names = quoted_list(recovery.put_back, ", ");
  if (!recovery.complete) {
    std::string why = quoted_list(recovery.failures, "; ");
    messages_->add(
        "%s: a run was stopped while it put its bulletins in place, and its old "
        "bulletins could not all be put back (%s); the record is kept for the next "
        "run%s%s",
        quoted_value(record_->path().c_str()).c_str(), why.c_str(),
        names.empty() ? "" : "; put back: ", names.c_str());
    return false;
  }
  if (!recovery.was_done) {
    // Each list that is not empty, after the words that tell it.
    auto told = [](const char* words, const std::vector<std::string>& names) {
      // An empty list gives an empty string, so its words vanish from the message below.
      return names.empty() ? std::string() : words + quoted_list(names, ", ");
    };
    std::string alone = told("; left as they are, replaced since: ", recovery.left_alone);
    std::string not_kept = told(
        "; left as they are, perhaps part-written, as no copy of their old bytes could be kept "
        "(this user may write them but not read them): ",
        recovery.not_kept);
    std::string lost =
        told("; left as they are, as their old files were gone from where the record kept them: ",
             recovery.lost);
    // Only chooses the wording when nothing was put back: with one name in not_kept it reads "no
    // other had been replaced yet", and with not_kept and lost both empty "none had been replaced
    // yet".
    bool others = !recovery.not_kept.empty() || !recovery.lost.empty();
    messages_->add(
        "%s: a run was stopped while it put its bulletins in place; its old "
        "bulletins were put back first%s%s%s%s%s",
        quoted_value(record_->path().c_str()).c_str(),
        names.empty()
            ? (others ? " (no other had been replaced yet)" : " (none had been replaced yet)")
            : ": ",
        names.c_str(), alone.c_str(), not_kept.c_str(), lost.c_str());
  }
  return true;
}

// A configuration that a run would refuse does not make this fail; only an unread configuration,
// locks not obtained or an unopened user file does.
bool open_board_to_look(const char* named_path, OpenedBoard* board) {
  if (board->read_configuration(named_path) != ConfigRead::READ) return false;
  // A run under way would be seen half done: wait for it to end.
  if (!board->take_locks(nullptr, true)) return false;
  board->warn_of_configuration();
  // A run would refuse it; what it would make of it is still shown, for
  // the sysop to see what went wrong.
  ConfigBreak broken;
  if (board->find_break(&broken)) {
    board->messages()->add(
        "%s%s; a run refuses it without --force, and it is read here as it stands",
        config_location(board->config_path(), broken.line).c_str(), broken.what.c_str());
  }
  return board->open_user_file();
}

// An empty answer means there is no objection to opening the path.
std::string user_file_refusal(const char* path) {
  if (path[0] != '\0' && probe_path_kind(path).is_device) {
    return "it is a device, not a file of user records";
  }
  return std::string();
}

// A device would be read without end (a FIFO ends when its writer does).
bool OpenedBoard::open_user_file() {
  const char* path = config_.user_file;
  std::string refusal = user_file_refusal(path);
  if (!refusal.empty()) {
    messages_->add("%scannot open the user file %s%s: %s", location(USER_FILE_VALUE).c_str(),
                   quoted_value(path).c_str(), relative_note(path).c_str(), refusal.c_str());
    return false;
  }
  // Cleared first, so that a failure that sets no errno is not reported with an older error.
  errno = 0;
  user_file_ = file_system_->open_input(path);
  if (user_file_) return true;
  // Saved at once, since building the location text for the report may change errno.
  int error = errno;
  report_open_failure(messages_, location(USER_FILE_VALUE), FileRole::USER_FILE, path,
                      OpenKind::INPUT, error);
  return false;
}

bool OpenedBoard::scan(RecordCallback on_record, DonorCallback on_donor,
                       ExcludedCallback on_excluded, void* context, ScanResult* scan) {
  errno = 0;
  *scan = scan_users(user_file_.get(), config_, on_record, on_donor, context, on_excluded);
  int error = errno;
  // A stopped scan has not seen the whole file, so its counts can tell neither that the file is
  // empty nor that its size is odd.
  if (scan->stopped) return true;
  if (scan->read_failed) {
    // An unreadable user file must not become a bulletin of no donators.
    report_read_failure(messages_, location(USER_FILE_VALUE), FileRole::USER_FILE,
                        config_.user_file, error);
    return false;
  }
  user_file_empty_ = scan->record_count == 0;
  // Not a failure here: the empty file is remembered for run_would_refuse(), which weighs it
  // against force.
  if (user_file_empty_ && use_ == BoardUse::RUN) return true;
  ConfigWarning size_warning;
  // A short last record is in record_count too: three whole records and a 10-byte tail count as 4,
  // of which 3 are whole.
  int64_t whole_records = scan->record_count - (scan->short_record_bytes != 0 ? 1 : 0);
  if (check_user_file_size(*source_, config_.user_file, whole_records, scan->short_record_bytes,
                           &size_warning)) {
    tell({size_warning});
  }
  return true;
}

// The scan reads through user_file_, so it must be over by now. The configuration's values and
// path remain usable.
void OpenedBoard::close_files() {
  user_file_.reset();
  config_file_.file.reset();
}
