#include "run/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/diagnostics.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/ascii_bulletin.h"
#include "bulletins/bulletin_writer.h"
#include "bulletins/rip_bulletin.h"
#include "bulletins/text_stream.h"
#include "config/config.h"
#include "config/config_break.h"
#include "config/config_check.h"
#include "config/config_values.h"
#include "config/value_text.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"
#include "replace/bulletin_output.h"
#include "replace/bulletin_set.h"
#include "replace/commit_record.h"
#include "replace/in_use.h"
#include "run/console_screens.h"
#include "scan/scan_users.h"

namespace {

// One wanted bulletin: where it goes and the writer that fills it.
struct Bulletin {
  const char* path = nullptr;
  // The file the bulletin is written into until the commit puts it in
  // place; it tells the summary how it got there.
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<TextStream> stream;
  std::unique_ptr<BulletinWriter> writer;
};

// The role in messages of the bulletin of form |kind| (0 for ANSI, 1 for
// ASCII, 2 for RIP).
FileRole bulletin_role(int kind) {
  return static_cast<FileRole>(static_cast<int>(FileRole::ANSI_BULLETIN) + kind);
}

// The lock screens of the run's console.
class ConsoleLockScreen : public LockScreen {
 public:
  ConsoleLockScreen(Console* console, const char* config_path)
      : console_(console), config_path_(config_path) {}
  void show_wait() override { show_lock_wait(console_, config_path_); }
  void clear_wait() override { clear_lock_wait(console_); }
  void show_failure() override { show_lock_failure(console_, config_path_); }

 private:
  Console* console_;
  const char* config_path_;
};

// The state of one run; it lives from the banner to the end.
class Run {
 public:
  Run(FileSystem* file_system, Console* console, Messages* messages)
      : file_system_(file_system),
        console_(console),
        messages_(messages),
        progress_(console),
        board_(file_system, messages, BoardUse::RUN),
        config_(board_.config()) {}

  int go(const CommandLine& command_line);

 private:
  bool open_config(const char* named_path, int* status);
  bool lock_bulletins();
  bool accept_config();
  bool accept_user_file();
  bool open_bulletin(BulletinForm kind, const char* path);
  void explain_bulletin_failure(BulletinForm form, const char* path);
  void explain_write_failure(const Bulletin* bulletin, int error);
  void report_success(const ScanResult& scan);
  std::string location(int value) const;
  const Bulletin* failed_bulletin() const;
  int finish_bulletins();
  int commit_bulletins();
  void explain_undo_failure(const SetCommit& result);
  int fail_open(const char* path, OpenKind kind);
  int shut_down(int status);
  static void on_record(void* context, int64_t record_number);
  static bool on_donor(void* context, const char* name, int32_t donor_value);

  FileSystem* file_system_;
  Console* console_;
  Messages* messages_;
  ProgressLine progress_;
  // No banner and no progress line.
  bool quiet_ = false;
  // Publish a configuration that looks broken.
  bool force_ = false;
  // The configuration, the locks, the commit record and the user file.
  OpenedBoard board_;
  const Config& config_;
  // The system's reason why the last open_bulletin failed, and where it
  // looked for a scratch file when it failed for want of one.
  int bulletin_error_ = 0;
  std::vector<ScratchTried> scratch_tried_;
  // The open writers, always in the order ANSI, ASCII, RIP.
  Bulletin bulletins_[BULLETIN_FORMS];
  Bulletin* open_writers_[BULLETIN_FORMS];
  int open_count_ = 0;
};

int Run::go(const CommandLine& command_line) {
  quiet_ = command_line.quiet;
  force_ = command_line.force;
  if (!quiet_) show_banner(console_);
  if (!command_line.ignored.empty()) report_ignored_arguments(messages_, command_line.ignored);

  int status = 0;
  if (!open_config(command_line.config_path, &status)) return status;
  if (!lock_bulletins()) return shut_down(1);
  // Under the lock: a record is never taken for a stopped run's while its
  // run still goes.
  if (!board_.recover()) {
    show_write_failure(console_, board_.record()->path().c_str());
    return shut_down(1);
  }
  if (!accept_config()) return shut_down(1);
  if (!board_.open_user_file()) return fail_open(config_.user_file, OpenKind::INPUT);
  board_.warn_of_bulletin_spellings();

  for (int kind = 0; kind < BULLETIN_FORMS; kind++) {
    const char* path = board_.bulletin_path(kind);
    if (path == nullptr) continue;
    if (!open_bulletin(static_cast<BulletinForm>(kind), path)) {
      explain_bulletin_failure(static_cast<BulletinForm>(kind), path);
      return fail_open(path, OpenKind::OUTPUT);
    }
  }

  if (!quiet_) progress_.begin();
  ScanResult scan;
  bool read = board_.scan(on_record, on_donor, nullptr, this, &scan);
  int scan_error = errno;
  if (!quiet_) progress_.finish(scan.record_count);
  if (scan.stopped) {
    // A bulletin that cannot be written (a full disk) ends the run at once:
    // going on would only keep the disk full.
    explain_write_failure(failed_bulletin(), scan_error);
    show_write_failure(console_, failed_bulletin()->path);
    return shut_down(1);
  }
  if (!read) {
    // An unreadable user file must not become a bulletin of no donators.
    show_read_failure(console_, config_.user_file);
    return shut_down(1);
  }
  if (!accept_user_file()) return shut_down(1);
  for (int i = 0; i < open_count_; i++) open_writers_[i]->writer->finish(scan.donor_count);
  status = finish_bulletins();
  if (status == 0) report_success(scan);
  return status;
}

// Opens the configuration file and reads it. False when the run is over,
// with the status in |*status|.
bool Run::open_config(const char* named_path, int* status) {
  ConfigRead read = board_.read_configuration(named_path);
  switch (read) {
    case ConfigRead::READ:
    case ConfigRead::PIPE_LEFT_UNREAD:
      break;
    case ConfigRead::NOT_OPENED:
      if (named_path != nullptr) {
        *status = fail_open(board_.config_path(), OpenKind::INPUT);
      } else {
        show_usage(console_);
        *status = shut_down(1);
      }
      return false;
    case ConfigRead::NOT_READ:
      // A configuration read only in part would make bulletins without
      // their colours, header or trailer.
      show_read_failure(console_, board_.config_path());
      *status = shut_down(1);
      return false;
  }
  board_.warn_of_configuration();
  return true;
}

std::string Run::location(int value) const { return board_.location(value); }

// A configuration that has plainly moved is refused, unless --force.
bool Run::accept_config() {
  ConfigBreak broken;
  if (board_.find_break(&broken)) {
    std::string where = config_location(board_.config_path(), broken.line);
    if (force_) {
      messages_->add("%s%s; published as it stands, as --force asks", where.c_str(),
                     broken.what.c_str());
    } else {
      // Read as it stands, such a file would send bulletins into each
      // other's files and the exclusion keys into the colours.
      report_config_refusal(messages_, where, broken.what);
      show_config_refusal(console_, board_.config_path());
      return false;
    }
  }
  return true;
}

// A user file that held no byte is refused, unless --force: the bulletins
// it makes list nobody, and they would replace good ones.
bool Run::accept_user_file() {
  if (!board_.user_file_empty()) return true;
  std::string where = location(USER_FILE_VALUE);
  std::string file = value_name(USER_FILE_VALUE) + " " + quoted_value(config_.user_file);
  if (force_) {
    messages_->add(
        "%s%s is empty, so the bulletins list nobody; published as it stands, as --force asks",
        where.c_str(), file.c_str());
    return true;
  }
  messages_->add(
      "%srefused to publish: %s is empty, so the bulletins would list nobody; no bulletin was "
      "replaced (is it the board's user file? --force publishes the empty lists)",
      where.c_str(), file.c_str());
  show_config_refusal(console_, config_.user_file);
  return false;
}

// Two runs that write into one directory would sweep and replace each
// other's files, and two runs of one configuration would share its commit
// record; the second waits until the first has ended, and gives up
// after KELDARAN_LOCK_WAIT seconds so that a run that hangs cannot hold
// back every later one.
bool Run::lock_bulletins() {
  // Told before any wait, where the screen is not drawn on the terminal
  // meanwhile: a run that waits longer than asked says why at once.
  bool drawn = !quiet_ && standard_output_form() != ConsoleForm::LOG && !too_narrow_for_console();
  ConsoleLockScreen screen(console_, board_.config_path());
  return board_.take_locks(&screen, !drawn);
}

bool Run::open_bulletin(BulletinForm kind, const char* path) {
  Bulletin& bulletin = bulletins_[static_cast<int>(kind)];
  // A slip in the configuration must never overwrite the board's user file
  // or the configuration itself: the file system refuses the files the run
  // has open.
  const FileIdentity inputs[] = {board_.user_file()->identity(),
                                 board_.config_file().file->identity()};
  // Its output goes on from the directory its lock was taken in; a second
  // try walks the path anew.
  std::string name;
  std::unique_ptr<Directory> directory = board_.take_bulletin_directory(kind, &name);
  // A file that another program holds open is waited for, as a lock is.
  retry_while_in_use(file_system_, board_.wait_seconds(), [&]() {
    bulletin.file = open_bulletin_output(file_system_, path, std::move(directory), name, inputs, 2,
                                         &scratch_tried_);
    return bulletin.file != nullptr;
  });
  if (!bulletin.file) {
    bulletin_error_ = errno;
    return false;
  }
  bulletin.path = path;
  bulletin.stream = std::make_unique<TextStream>(bulletin.file.get());
  TextStream* out = bulletin.stream.get();
  switch (kind) {
    case BulletinForm::ANSI:
      bulletin.writer = std::make_unique<AnsiBulletin>(config_, out);
      break;
    case BulletinForm::ASCII:
      bulletin.writer = std::make_unique<AsciiBulletin>(config_, out);
      break;
    case BulletinForm::RIP:
      bulletin.writer = std::make_unique<RipBulletin>(config_, out);
      break;
    case BulletinForm::NONE:
      break;
  }
  open_writers_[open_count_++] = &bulletin;
  bulletin.writer->begin();
  return true;
}

void Run::explain_bulletin_failure(BulletinForm form, const char* path) {
  int kind = static_cast<int>(form);
  FileRole role = bulletin_role(kind);
  std::string where = location(ANSI_PATH_VALUE + kind);
  // The file system refuses the run's own inputs with EEXIST; which of the
  // two it was is told when the paths show it.
  const char* input = nullptr;
  if (bulletin_error_ == EEXIST) {
    if (same_existing_file(path, config_.user_file)) {
      input = "it is the user file";
    } else if (same_existing_file(path, board_.config_path())) {
      input = "it is the configuration file";
    } else {
      input = "it is the user file or the configuration file";
    }
  }
  std::string link = bulletin_error_ == EACCES ? file_system_->refused_link() : "";
  if (input != nullptr) {
    report_refusal(messages_, where, role, path,
                   std::string(input) + ", which a bulletin must never overwrite");
  } else if (!link.empty()) {
    report_refusal(messages_, where, role, path,
                   "the link " + visible_system_text(link) +
                       " is not followed: it is another user's, in a directory "
                       "that others may write (remove it, or name the directory it points at)");
  } else if (!scratch_tried_.empty()) {
    report_scratch_failure(messages_, where, role, path, scratch_tried_);
  } else {
    report_open_failure(messages_, where, role, path, OpenKind::OUTPUT, bulletin_error_);
  }
}

void Run::explain_write_failure(const Bulletin* bulletin, int error) {
  int kind = static_cast<int>(bulletin - bulletins_);
  report_write_failure(messages_, location(ANSI_PATH_VALUE + kind), bulletin_role(kind),
                       bulletin->path, error);
}

void Run::report_success(const ScanResult& scan) {
  std::vector<PlacedBulletin> placed;
  for (int i = 0; i < open_count_; i++) {
    const OutputFile* file = open_writers_[i]->file.get();
    Placement how = file->replaces_old_file() ? Placement::REPLACED : Placement::CREATED;
    if (file->rewritten_in_place()) {
      how = Placement::REWRITTEN_IN_PLACE;
    } else if (file->written_directly()) {
      how = Placement::WRITTEN_TO_DEVICE;
    }
    if (file->unchanged()) how = Placement::UNCHANGED;
    placed.push_back({open_writers_[i]->path, how});
  }
  report_summary(messages_, scan, placed);
}

void Run::on_record(void* context, int64_t record_number) {
  Run* run = static_cast<Run*>(context);
  if (!run->quiet_) run->progress_.record(record_number);
}

bool Run::on_donor(void* context, const char* name, int32_t) {
  Run* run = static_cast<Run*>(context);
  for (int i = 0; i < run->open_count_; i++) run->open_writers_[i]->writer->add_name(name);
  return run->failed_bulletin() == nullptr;
}

// The first open bulletin whose stream has failed a write, or null.
const Bulletin* Run::failed_bulletin() const {
  for (int i = 0; i < open_count_; i++) {
    if (open_writers_[i]->stream->failed()) return open_writers_[i];
  }
  return nullptr;
}

// Gets every bulletin safely onto the disk, then puts them all in place.
// If any of them could not be written whole, none replaces its old file.
int Run::finish_bulletins() {
  for (int i = 0; i < open_count_; i++) {
    Bulletin* bulletin = open_writers_[i];
    errno = 0;
    if (!bulletin->stream->flush()) {
      explain_write_failure(bulletin, errno);
      show_write_failure(console_, bulletin->path);
      return shut_down(1);
    }
    // The disk writes every bulletin at once; the syncs below then wait
    // for all of them together rather than for one after another.
    bulletin->file->start_sync();
  }
  for (int i = 0; i < open_count_; i++) {
    Bulletin* bulletin = open_writers_[i];
    errno = 0;
    if (!bulletin->file->close()) {
      explain_write_failure(bulletin, errno);
      show_write_failure(console_, bulletin->path);
      return shut_down(1);
    }
  }
  return commit_bulletins();
}

// Puts every bulletin in place as one change (replace/bulletin_set.h), and
// tells how that went.
int Run::commit_bulletins() {
  BulletinSet set(file_system_, board_.record());
  for (int i = 0; i < open_count_; i++) {
    Bulletin* bulletin = open_writers_[i];
    set.add(bulletin->file.get(), static_cast<int>(bulletin - bulletins_), bulletin->path);
  }
  SetCommit result = set.commit(board_.wait_seconds());
  if (!board_.record()->spare_refusal().empty()) {
    report_foreign_spare(messages_, board_.record()->spare_path(),
                         board_.record()->spare_refusal());
  }
  if (result.record_missing) {
    messages_->add(
        "%s: cannot keep a record of the commit there (%s); a run stopped while it "
        "puts the bulletins in place may leave them mixed",
        quoted_value(board_.record()->path().c_str()).c_str(), strerror(result.record_error));
  }
  if (result.committed) {
    for (const UnsyncedDirectory& directory : result.unsynced) {
      report_unsynced_directory(messages_, location(ANSI_PATH_VALUE + directory.kind),
                                bulletin_role(directory.kind), directory.path, directory.error);
    }
    if (board_.record()->unsynced_error() != 0) {
      report_unsynced_record(messages_, board_.record()->path().c_str(),
                             board_.record()->unsynced_error());
    }
    return shut_down(0);
  }
  if (result.stage == CommitStage::RECORD) {
    report_write_failure(messages_, "", FileRole::COMMIT_RECORD, board_.record()->path().c_str(),
                         result.error);
    show_write_failure(console_, board_.record()->path().c_str());
    return shut_down(1);
  }
  // A record that could not be marked done is told as the record's; the
  // screen names the last bulletin put in place, as it always has.
  const Bulletin* failed =
      result.stage == CommitStage::MARK_DONE ? nullptr : &bulletins_[result.failed_kind];
  if (failed == nullptr) {
    report_write_failure(messages_, "", FileRole::COMMIT_RECORD, board_.record()->path().c_str(),
                         result.error);
  } else if (result.failed_part_written) {
    int kind = result.failed_kind;
    report_part_written(messages_, location(ANSI_PATH_VALUE + kind), bulletin_role(kind),
                        failed->path, result.error, !result.undo_complete);
  } else if (result.error == EBUSY) {
    int kind = result.failed_kind;
    report_in_use(messages_, location(ANSI_PATH_VALUE + kind), bulletin_role(kind), failed->path,
                  static_cast<int>(result.in_use_waited_ms / 1000));
  } else {
    explain_write_failure(failed, result.error);
  }
  if (!result.undo_complete) explain_undo_failure(result);
  show_write_failure(console_, failed != nullptr ? failed->path : result.bulletins.back().path);
  return shut_down(1);
}

// A commit failed and so did its undo: some bulletins are new and some old.
// Each is named, with where its old copy waits for the next run.
void Run::explain_undo_failure(const SetCommit& result) {
  std::string now_new, now_old;
  for (const BulletinOutcome& bulletin : result.bulletins) {
    std::string* list = bulletin.still_new ? &now_new : &now_old;
    *list += list->empty() ? "" : ", ";
    *list += quoted_value(bulletin.path);
    if (bulletin.still_new) {
      *list += bulletin.old_waits.empty()
                   ? std::string(" (no copy of the old one is left)")
                   : " (the old one is kept as " + quoted_value(bulletin.old_waits.c_str()) + ")";
    }
  }
  std::string next = result.record_kept
                         ? "the next run puts the old ones back first, from the record " +
                               quoted_value(board_.record()->path().c_str())
                         : std::string("no record of the commit could be kept");
  messages_->add("the old bulletins could not all be put back: new: %s; old: %s; %s",
                 now_new.empty() ? "none" : now_new.c_str(),
                 now_old.empty() ? "none" : now_old.c_str(), next.c_str());
}

int Run::fail_open(const char* path, OpenKind kind) {
  show_open_failure(console_, path, kind);
  return shut_down(1);
}

// Closes what is still open. Every bulletin not yet put in place is thrown
// away, so a failed run leaves the old bulletins as they were.
int Run::shut_down(int status) {
  for (int i = 0; i < open_count_; i++) open_writers_[i]->file->discard();
  board_.close_files();
  return status;
}

}  // namespace

int run_keldaran(const CommandLine& command_line, FileSystem* file_system, Console* console,
                 Messages* messages) {
  std::unique_ptr<Run> run = std::make_unique<Run>(file_system, console, messages);
  return run->go(command_line);
}

int run_keldaran(int argc, const char* const* argv, FileSystem* file_system, Console* console) {
  CommandLine command_line;
  if (argc > 1) command_line.config_path = argv[1];
  for (int i = 2; i < argc; i++) command_line.ignored.push_back(argv[i]);
  Messages dropped;
  return run_keldaran(command_line, file_system, console, &dropped);
}
