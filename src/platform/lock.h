// The lock files that keep two runs apart: files of the run's own user,
// each held with an exclusive advisory lock while a run lives. The POSIX
// and Windows forms live in lock_posix.cc and lock_windows.cc; which lock
// files a run takes, and how long it waits, is decided above them
// (run/bulletin_locks.h). Tests put a fake in place of Locks.
#ifndef KELDARAN_PLATFORM_LOCK_H_
#define KELDARAN_PLATFORM_LOCK_H_

#include <memory>
#include <string>

#include "platform/file_system.h"

// One open lock file. Destroying it closes it and lets go of its lock.
class RunLockFile {
 public:
  enum class Take { TAKEN, BUSY, FAILED };

  virtual ~RunLockFile() = default;
  // Tries once, without waiting, to take the file's exclusive lock (shared
  // for one only looked at: Locks::open). BUSY
  // while another open of the file holds it; FAILED (errno says why) where
  // the file system has no locks.
  virtual Take try_take() = 0;
  // Lets go of a lock that try_take() took; the file stays open.
  virtual void release() = 0;
  // After TAKEN: writes |process_id| into the file as its holder's.
  virtual bool record_holder(long process_id) = 0;
  // The process id the file's last holder wrote; 0 when it holds none.
  virtual long holder() = 0;
  // True while the name the file was opened by still names this very file;
  // false once it was removed or another file was put there, when a lock
  // on this one no longer keeps out a run that opens the name.
  virtual bool still_at_its_name() = 0;
};

// How an open of a lock file, or of the directory for them, went.
struct LockOpening {
  enum class Outcome {
    OPENED,
    // The directory takes no new file from this user (read-only, or not
    // this user's to write); |error| says why.
    NO_NEW_FILE,
    // A link stands at the name; it is not followed.
    LINK,
    // The file (or directory) at the name belongs to user |owner| (-1
    // where the system names users otherwise).
    OTHER_OWNER,
    // Something other than a regular file (a directory) stands at the name.
    NOT_A_FILE,
    // The file at the name has other names too (hard links): it may be
    // someone else's file, and is never written.
    OTHER_NAMES,
    // Any other failure; |error| says why.
    FAILED,
  };
  Outcome outcome = Outcome::FAILED;
  std::unique_ptr<RunLockFile> file;  // when OPENED
  long owner = -1;
  int error = 0;
};

class Locks {
 public:
  virtual ~Locks() = default;
  // Opens the lock file |name| in the open |directory|. When nothing
  // stands there and |make| is set, it is made new (mode 0600, and only if
  // nobody made one first); without |make| that is FAILED, ENOENT. A file
  // already there is opened only when it is a regular file of this user
  // with no other name; anything else (a link, which is never followed, a
  // file of another user or with other names, a directory) is refused and
  // left exactly as it is. One of this user's that others may read or
  // write is made 0600 when |make| is set, so that nobody else can take its
  // lock. Without |make| (a command that only reads, and waits for a run
  // under way) the file is opened for reading alone and its lock is taken
  // shared, and a file of any user is opened: it is never written.
  virtual LockOpening open(Directory* directory, const char* name, bool make) = 0;
  // The directory of this user's own lock files, which no other user can
  // have made first, enter or write: opened into |*directory|, its path in
  // |*path| for messages. It is found in the same place by every run of the
  // user, whatever the run's environment, and made (mode 0700) when none is
  // there and |make| is set (else FAILED, ENOENT). A directory of another
  // user, or one open to others, where it might be is passed over.
  virtual LockOpening user_directory(bool make, std::unique_ptr<Directory>* directory,
                                     std::string* path) = 0;
  // The process id of this run.
  virtual long process_id() = 0;
};

// The lock files of the machine the program runs on.
Locks* machine_locks();

#endif  // KELDARAN_PLATFORM_LOCK_H_
