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
  // Tries once, without waiting, to take the file's exclusive lock. BUSY
  // while another open of the file holds it; FAILED (errno says why) where
  // the file system has no locks.
  virtual Take try_take() = 0;
  // Lets go of a lock that try_take() took; the file stays open.
  virtual void release() = 0;
  // After TAKEN: writes |process_id| into the file as its holder's.
  virtual bool record_holder(long process_id) = 0;
  // The process id the file's last holder wrote; 0 when it holds none.
  virtual long holder() = 0;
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
  // Opens the lock file |name| in |directory|, making it with mode 0600 when
  // it is missing and |make| is set (else FAILED, ENOENT). A link at the name is never followed,
  // and a file of another user is refused. One of this user's that others may read or write is made
  // 0600 first, so that nobody else can take its lock.
  virtual LockOpening open(const std::string& directory, const char* name, bool make) = 0;
  // The directory of this user's own lock files, made (mode 0700) when
  // missing and |make| is set, for lock files whose directory takes no new file. On POSIX it
  // is /tmp/keldaran-UID, a fixed place, so that every run of the user
  // finds it whatever its environment; it must belong to this user and be
  // open to nobody else. OPENED with its path in |*directory|.
  virtual LockOpening user_directory(bool make, std::string* directory) = 0;
  // The identity of the directory at |directory|; false (errno) when it
  // cannot be had.
  virtual bool directory_identity(const std::string& directory, FileIdentity* identity) = 0;
  // The process id of this run.
  virtual long process_id() = 0;
};

// The lock files of the machine the program runs on.
Locks* machine_locks();

#endif  // KELDARAN_PLATFORM_LOCK_H_
