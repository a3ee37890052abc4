// The locks that keep runs apart. A run holds, from before it opens its
// first bulletin (or looks for a commit record left by a stopped run) until
// it ends, the locks of each directory it puts a bulletin into and of the
// directory of its configuration, where its commit record lies: two runs
// of one configuration, or of two configurations that share a bulletin
// directory, never write, sweep, commit or recover in one directory at
// once. The configuration file itself is not locked, so whoever reads it,
// saves it by rename or holds a lock on it stops no run.
//
// Each directory has two lock files. ".keldaran.lock" in the directory
// keeps apart the runs of every user; a run refuses one that another user
// could hold or that could be someone else's file. And one in the user's
// own lock directory (Locks::user_directory), named after the directory's
// identity, keeps apart that user's runs even when someone who may write
// the directory removes or replaces ".keldaran.lock" under a live run:
// nobody else can touch that one. Where the directory takes no new file
// from the run's user, the second is its only lock.
#ifndef KELDARAN_BOARD_BULLETIN_LOCKS_H_
#define KELDARAN_BOARD_BULLETIN_LOCKS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/lock.h"
#include "platform/messages.h"

constexpr const char* LOCK_FILE_NAME = ".keldaran.lock";
constexpr int DEFAULT_LOCK_WAIT_SECONDS = 300;
constexpr int MAX_LOCK_WAIT_SECONDS = 86400;

// How long a run waits for another that holds one of its locks, from
// KELDARAN_LOCK_WAIT's |setting| (null when it is not set): whole seconds
// from 0 to MAX_LOCK_WAIT_SECONDS. Anything else gives the default, with
// the reason in |*warning|.
int parse_lock_wait(const char* setting, std::string* warning);

// How long this run waits, from KELDARAN_LOCK_WAIT. A setting that is no
// number of seconds is told: on standard error at once when |at_once| is
// set (before any wait, so that a run that waits longer than asked says
// why while it waits), else among |messages|.
int lock_wait_seconds(Messages* messages, bool at_once);

// "1 second", "300 seconds".
std::string seconds_text(long seconds);

// The lock files of one run's bulletin directories.
class BulletinLocks {
 public:
  explicit BulletinLocks(FileSystem* file_system)
      : file_system_(file_system), locks_(file_system->locks()) {}

  // Opens the lock files of the directory of the configuration
  // |config_path| (none when it is null) and of the directory of each of
  // the |count| bulletin |paths|, once for each directory. The
  // configuration's directory is the one its commit record is written in;
  // a bulletin's is walked to as the bulletin is, by the rule for links,
  // and one that cannot be reached takes no lock (opening the bulletin
  // fails, and says why). A bulletin path that is empty, NONE, or names a
  // device or a pipe (written directly, with nothing to sweep or commit)
  // takes none, nor does one under /dev/ or /proc/. Missing lock files are
  // made when |make| is set, and are otherwise left out. False when one is
  // refused, with the reason in |*problem|.
  bool open(const char* config_path, const char* const* paths, int count, bool make,
            std::string* problem);
  // Tries once to take every lock. TAKEN when all are held, but for those
  // the file system cannot lock (unlockable()). BUSY when another run holds
  // one: none is then held, |*busy| names it and |*holder| is the process id
  // written in it. With |record|, a lock taken is checked to be still at
  // its name (else its name is opened and locked anew, a few times at
  // most), and the run's process id is written into each; FAILED, with
  // none held and the reason in |*problem|, when one cannot be had so.
  RunLockFile::Take try_take_all(std::string* busy, long* holder, bool record = true,
                                 std::string* problem = nullptr);
  // The lock files that the last try_take_all() could not lock, each with
  // the system's reason.
  std::vector<std::pair<std::string, int>> unlockable() const;
  // The lock files, in the order they are taken: those in the directories
  // first, then those in the user's own lock directory.
  std::vector<std::string> paths() const;
  // Whether lock file |i| (in the order of paths()) is one in the user's
  // own lock directory.
  bool in_user_directory(size_t i) const { return files_[i].own; }
  // The directory that bulletin path |i| (of open()'s |paths|) was walked
  // to when its lock was opened with |make|, with its last name in |*name|,
  // for the bulletin's output to go on from; null (the path is then walked
  // anew) when it took no lock, and after the first call.
  std::unique_ptr<Directory> take_output_directory(int i, std::string* name);
  // Lets go of every lock; the files stay open.
  void release_all();
  // Whether another run holds each lock file (in the order of paths())
  // now, found without waiting and with none left held: the process id
  // written in it, or 0 while it is free (-1 where it cannot be locked).
  std::vector<long> holders();

 private:
  struct Held {
    std::string path;  // for messages
    Directory* directory;
    std::string name;
    bool own;  // in the user's own lock directory
    std::unique_ptr<RunLockFile> file;
    int lock_error = 0;
  };
  bool open_in(std::unique_ptr<Directory> directory, const std::string& shown, bool make,
               std::string* problem);
  bool open_user_directory(bool make, std::string* problem);

  FileSystem* file_system_;
  Locks* locks_;
  std::vector<FileIdentity> identities_;
  std::vector<std::unique_ptr<Directory>> directories_;
  // The user's own lock directory, opened once for the run (null until
  // needed, and when it is missing and not made).
  std::unique_ptr<Directory> user_directory_;
  std::string user_directory_path_;
  bool user_directory_opened_ = false;
  std::vector<Held> files_;
  // What take_output_directory() gives, by bulletin path.
  std::vector<std::pair<std::unique_ptr<Directory>, std::string>> output_directories_;
};

// What the run's console shows while it takes its locks: the command that
// draws the screen gives one.
class LockScreen {
 public:
  virtual ~LockScreen() = default;
  // Another run holds a lock: the run waits.
  virtual void show_wait() = 0;
  // The wait is over, and every lock is held.
  virtual void clear_wait() = 0;
  // A lock was refused, or the wait was in vain.
  virtual void show_failure() = 0;
};

// Takes every lock of the run's configuration |config_path| and its
// |count| bulletin |paths|, waiting up to |wait_seconds| (with the waiting
// line on |screen|, or on standard error when it is null) while another
// run holds one. False when one is refused or the wait was in vain; the
// reason and the screen's failure line are then given. A run that waited
// says for how long and for which process. With a null |screen| (a
// command that only reads, and waits for a run under way) no lock file is
// made (a run under way has made its own) and none is written to.
bool take_bulletin_locks(FileSystem* file_system, LockScreen* screen, Messages* messages,
                         const char* config_path, const char* const* paths, int count,
                         int wait_seconds, BulletinLocks* locks);

#endif  // KELDARAN_BOARD_BULLETIN_LOCKS_H_
