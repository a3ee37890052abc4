// The one way every command comes into a board: the run, --check, --list
// and --preview. A board is opened in steps, each told in |messages| when
// it fails, in the order a run takes them:
//
//   configuration   found (the default name in any case of letters) and
//                   read, kept open while the command lives;
//   warnings        what looks out of place in it, and whether its values
//                   have plainly moved (the run refuses that, the others
//                   say how they read it);
//   user            a run by root on a board of another user runs as that
//                   user from here on (board/board_user.h);
//   locks           the run takes and holds every lock of its directories;
//                   a command that only reads waits while a run holds one,
//                   and lets go at once; --check takes none;
//   recovery        the run alone puts back the set of a run that was
//                   stopped half-way through its commit, before anything
//                   else touches the bulletins;
//   user file       opened for reading; a device is refused, since it would
//                   be read without end;
//   scan            the records read, with the warning about the file's
//                   size. A user file that holds no byte (cut short by a
//                   crash of the board, or the wrong file named) would
//                   replace every bulletin by a list of nobody: the run
//                   refuses it unless --force, the others warn of it.
//
// A command's own work (the bulletins, the lists, the report) stands above.
#ifndef KELDARAN_BOARD_BOARD_H_
#define KELDARAN_BOARD_BOARD_H_

#include <memory>
#include <string>
#include <vector>

#include "board/bulletin_locks.h"
#include "board/config_file.h"
#include "config/config.h"
#include "config/config_break.h"
#include "config/config_check.h"
#include "config/load_config.h"
#include "config/value_text.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "replace/commit_record.h"
#include "scan/scan_users.h"

// How a command uses the board.
enum class BoardUse {
  // The run: it writes the bulletins, holds the locks, recovers.
  RUN,
  // --list and --preview: they read what a run reads and write nothing.
  LOOK,
  // --check: it reads the configuration and tells what it finds.
  CHECK,
};

class OpenedBoard {
 public:
  OpenedBoard(FileSystem* file_system, Messages* messages, BoardUse use);
  OpenedBoard(const OpenedBoard&) = delete;
  OpenedBoard& operator=(const OpenedBoard&) = delete;

  // Finds and reads the configuration |named_path| names (null for the
  // default one). A named pipe is read only by the run and --list and
  // --preview; --check leaves it unread (PIPE_LEFT_UNREAD).
  ConfigRead read_configuration(const char* named_path);
  // Adds the configuration's warnings to the messages.
  void warn_of_configuration();
  // Adds the warnings of bulletin_spelling_warnings() to the messages.
  void warn_of_bulletin_spellings();
  // True when the configuration's values have plainly moved, with where in
  // |*broken|.
  bool find_break(ConfigBreak* broken) const;
  // The run: first runs as the board's user where root started it
  // (run_as_board_user()), then takes every lock and holds it until the
  // board is closed, the waiting drawn on |screen|. The others: wait while
  // a run holds one, then let go. A bad KELDARAN_LOCK_WAIT is told at once
  // when |warn_at_once| (before any wait), else among the messages. False
  // when a lock was refused or the wait was in vain.
  bool take_locks(LockScreen* screen, bool warn_at_once);
  // The run only, once its locks are held: the directory that the bulletin
  // |form|'s path was walked to for its lock, with the last name of the
  // path in |*name|, for its output to go on from (null when it took no
  // lock, and after the first call: the output then walks the path itself).
  std::unique_ptr<Directory> take_bulletin_directory(BulletinForm form, std::string* name);
  // The run only: puts back the set of a run stopped during its commit, from
  // its record, telling what it did. False when that could not be done (the
  // record then stays) or what stands at the record's name is not the run's
  // own; the reason is told.
  bool recover();
  // Opens the user file; a device is refused. False with the reason told.
  bool open_user_file();
  // Scans the user file, calling back as scan_users() does. False, with the
  // reason told, when the file could not be read to its end (but not when a
  // callback stopped the scan: |scan->stopped| says so); otherwise the
  // warning about the file's size is told.
  bool scan(RecordCallback on_record, DonorCallback on_donor, ExcludedCallback on_excluded,
            void* context, ScanResult* scan);
  // True after a scan() of a user file that held no byte. The run tells it
  // itself, as it refuses or forces it; the others got a warning.
  bool user_file_empty() const { return user_file_empty_; }
  // After open_board_to_look() and scan(): true when a run would refuse to
  // publish what was read (values that look moved, bulletin paths that look
  // swapped, an empty user file), unless |forced| (--force).
  bool run_would_refuse(bool forced) const;
  // Closes the configuration and the user file; the locks stay held.
  void close_files();

  const char* config_path() const { return config_path_; }
  Messages* messages() const { return messages_; }
  const Config& config() const { return config_; }
  const ConfigSource& source() const { return *source_; }
  // Open while the command lives (after read_configuration()).
  const ConfigFile& config_file() const { return config_file_; }
  InputFile* user_file() const { return user_file_.get(); }
  // The configuration's bulletin paths, by kind; null where it names none
  // (NONE).
  const char* bulletin_path(int kind) const;
  // Where value |value| of the configuration stands, as a message begins.
  std::string location(int value) const;
  // The commit record, for the run's commit (after recover()).
  CommitRecord* record() const { return record_.get(); }
  // How long the run waits, in seconds, for another run that holds a lock
  // and for a bulletin that another program holds open (after
  // take_locks()).
  int wait_seconds() const { return wait_seconds_; }

 private:
  // Adds each of |warnings| to the messages, at its line.
  void tell(const std::vector<ConfigWarning>& warnings);

  FileSystem* file_system_;
  Messages* messages_;
  BoardUse use_;
  ConfigFile config_file_;
  const char* config_path_ = nullptr;
  Config config_;
  std::unique_ptr<ConfigSource> source_ = std::make_unique<ConfigSource>();
  BulletinLocks locks_;
  std::unique_ptr<CommitRecord> record_;
  std::unique_ptr<InputFile> user_file_;
  bool user_file_empty_ = false;
  int wait_seconds_ = 0;
};

// Opens |board| (made for BoardUse::LOOK) as --list and --preview do: the
// configuration |named_path| names (null for the default one), read as a
// run reads it, with its warnings and a note where a run would refuse it
// (run_would_refuse() then tells it, for the command's status);
// a wait while a run of it is under way; the user file, opened. False after
// a failure, told in the board's messages.
bool open_board_to_look(const char* named_path, OpenedBoard* board);

// The warnings for the bulletins of |config| that are no file as spelt,
// while their directory holds one of that name in another case of letters
// ("out/donors.ans" for "out/DONORS.ANS", as on a board moved from DOS): a
// run makes the configured file beside it, and a board that shows the one
// on disk goes on showing the old bulletin. The run still writes the name
// as configured, which a board on a case-sensitive system may mean. Where
// names ignore case there is never such a file.
std::vector<ConfigWarning> bulletin_spelling_warnings(FileSystem* file_system, const Config& config,
                                                      const ConfigSource& source);

// Why the user file at |path| is none a run reads (a device), or empty.
std::string user_file_refusal(const char* path);

#endif  // KELDARAN_BOARD_BOARD_H_
