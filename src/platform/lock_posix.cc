// Lock files on POSIX systems: flock on a regular file of this user, opened
// without following a link.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/lock.h"

namespace {

#ifdef O_PATH
// Enough to reach the entries of a directory this user may search but not
// read.
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
// Without O_PATH the directory must be readable to this user, not just searchable.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Owns |fd_|. The flock belongs to this open of the file and not to the process, so two objects
// for one file shut each other out even within a single run.
class PosixRunLockFile : public RunLockFile {
 public:
  explicit PosixRunLockFile(int fd) : fd_(fd) {}
  ~PosixRunLockFile() override { ::close(fd_); }

  Take try_take() override {
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Take::TAKEN;
      if (errno == EWOULDBLOCK) return Take::BUSY;
      // A signal that interrupts the call decides nothing about the lock, so the loop tries again.
      if (errno != EINTR) return Take::FAILED;
    }
  }

  void release() override { ::flock(fd_, LOCK_UN); }

  bool record_holder(long process_id) override {
    char text[32];
    int length = snprintf(text, sizeof text, "%ld\n", process_id);
    // Emptied first, so that the file holds this one line: "7\n" written over "123456\n" alone
    // would leave "7\n3456\n". A short write counts as failure.
    return ::ftruncate(fd_, 0) == 0 &&
           ::pwrite(fd_, text, static_cast<size_t>(length), 0) == length;
  }

  long holder() override {
    char text[32];
    // Reads from offset 0 without moving the file position, and leaves a byte for the NUL that
    // strtol needs.
    ssize_t got = ::pread(fd_, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    text[got] = '\0';
    char* end = nullptr;
    long process_id = strtol(text, &end, 10);
    // A number counts when a newline follows it at once and it is above zero: "123456\n" gives
    // 123456, while "123456" without its newline, or text without digits, gives 0.
    return end != text && *end == '\n' && process_id > 0 ? process_id : 0;
  }

 private:
  int fd_;
};

LockOpening outcome(LockOpening::Outcome what, int error = 0, long owner = -1) {
  LockOpening opening;
  opening.outcome = what;
  opening.error = error;
  opening.owner = owner;
  return opening;
}

// What |info|, found at a lock file's name, says against using it.
LockOpening::Outcome judge(const struct stat& info, bool directory) {
  // Seen as a link only when |info| comes from a call that does not follow links. Tested before
  // the type, or a link would be reported as NOT_A_FILE.
  if (S_ISLNK(info.st_mode)) return LockOpening::Outcome::LINK;
  if (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
    return LockOpening::Outcome::NOT_A_FILE;
  }
  if (info.st_uid != ::geteuid()) return LockOpening::Outcome::OTHER_OWNER;
  return LockOpening::Outcome::OPENED;
}

class PosixLocks : public Locks {
 public:
  LockOpening open(const std::string& directory, const char* name, bool make) override {
    // The lookup and the open below both go through this descriptor, so they work in the same
    // directory even if its path is renamed meanwhile.
    int directory_fd = ::open(directory.c_str(), DIRECTORY_FLAGS);
    if (directory_fd < 0) return outcome(LockOpening::Outcome::FAILED, errno);
    LockOpening opening = open_in(directory_fd, name, make);
    ::close(directory_fd);
    return opening;
  }

  LockOpening user_directory(bool make, std::string* directory) override {
    char path[64];
    snprintf(path, sizeof path, "/tmp/keldaran-%ld", static_cast<long>(::geteuid()));
    *directory = path;
    // A directory that already stands there is no error yet; the checks below decide whether it
    // will do. Without |make| a missing one fails at lstat with ENOENT.
    if (make && ::mkdir(path, 0700) != 0 && errno != EEXIST) {
      return outcome(LockOpening::Outcome::FAILED, errno);
    }
    struct stat info;
    // lstat, so that a link put at this well-known name is judged itself and not the directory it
    // leads to.
    if (::lstat(path, &info) != 0) return outcome(LockOpening::Outcome::FAILED, errno);
    LockOpening::Outcome judged = judge(info, true);
    if (judged != LockOpening::Outcome::OPENED) {
      return outcome(judged, 0, static_cast<long>(info.st_uid));
    }
    // The directory is this user's (in a sticky /tmp nobody else may
    // rename it); only its mode can still let others in.
    if ((info.st_mode & 077) != 0 && (!make || ::chmod(path, 0700) != 0)) {
      // Without |make| the mode is left alone and the answer is EACCES: for 0755, 0755 & 077 is
      // 055, not zero.
      return outcome(LockOpening::Outcome::FAILED, make ? errno : EACCES);
    }
    return outcome(LockOpening::Outcome::OPENED);
  }

  // Follows links, so different paths to one directory give the same device and inode. |identity|
  // is set on success alone.
  bool directory_identity(const std::string& directory, FileIdentity* identity) override {
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    identity->device = static_cast<uint64_t>(info.st_dev);
    identity->inode = static_cast<uint64_t>(info.st_ino);
    return true;
  }

  long process_id() override { return static_cast<long>(::getpid()); }

 private:
  static LockOpening open_in(int directory_fd, const char* name, bool make) {
    struct stat info;
    // Looks before opening, so that a pipe, a directory or another user's file is refused without
    // being opened. ENOENT goes on to openat, which makes the file or, without |make|, fails with
    // ENOENT itself.
    if (::fstatat(directory_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      LockOpening::Outcome judged = judge(info, false);
      if (judged != LockOpening::Outcome::OPENED) {
        return outcome(judged, 0, static_cast<long>(info.st_uid));
      }
    } else if (errno != ENOENT) {
      return outcome(LockOpening::Outcome::FAILED, errno);
    }
    int fd = ::openat(
        directory_fd, name,
        O_RDWR | (make ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      int error = errno;
      // O_NOFOLLOW turns a link that appeared after the lookup into ELOOP, which gets the same
      // answer as one found by the lookup.
      if (error == ELOOP) return outcome(LockOpening::Outcome::LINK);
      if (error == EACCES || error == EROFS || error == EPERM) {
        return outcome(LockOpening::Outcome::NO_NEW_FILE, error);
      }
      return outcome(LockOpening::Outcome::FAILED, error);
    }
    // Judged again on what is open: the name may have changed hands since.
    LockOpening::Outcome judged = LockOpening::Outcome::FAILED;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else {
      judged = judge(info, false);
      // Changes the mode through the descriptor, so it reaches the file just judged whatever now
      // stands at the name. 0666 & 077 is 066 and calls for the change; 0600 gives 0 and does not.
      if (judged == LockOpening::Outcome::OPENED && (info.st_mode & 077) != 0 && make &&
          ::fchmod(fd, 0600) != 0) {
        judged = LockOpening::Outcome::FAILED;
        error = errno;
      }
    }
    if (judged != LockOpening::Outcome::OPENED) {
      ::close(fd);
      return outcome(judged, error, static_cast<long>(info.st_uid));
    }
    LockOpening opening = outcome(LockOpening::Outcome::OPENED);
    // From here the RunLockFile closes |fd|; on the refusals above it is closed by hand.
    opening.file = std::make_unique<PosixRunLockFile>(fd);
    return opening;
  }
};

}  // namespace

Locks* machine_locks() {
  // Made at the first call and shared by all callers, who must not delete it. It keeps no state
  // between calls.
  static PosixLocks locks;
  return &locks;
}

Locks* FileSystem::locks() { return machine_locks(); }
