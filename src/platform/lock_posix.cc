// Lock files on POSIX systems: flock on a regular file of this user with
// one name, opened in an open directory without following a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/directory_posix.h"
#include "platform/effective_user_posix.h"
#include "platform/lock.h"

namespace {

#ifdef O_PATH
// Enough to reach the entries of a directory this user may search but not
// read.
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// How often a name that changes between a look and an open is looked at
// again before the open gives up.
constexpr int OPEN_TRIES = 3;

class PosixRunLockFile : public RunLockFile {
 public:
  // Takes |fd|, and a descriptor of its own of the directory |directory_fd|
  // in which the file is |name|. A |shared| one is only looked at: its lock
  // is taken shared, which keeps a run out as long as it is held and lets
  // other lookers in. |opened| is what fstat said of |fd| when it was
  // judged: the file a descriptor stands for never changes, so its identity
  // is not asked again.
  PosixRunLockFile(int fd, const struct stat& opened, int directory_fd, const char* name,
                   bool shared)
      : fd_(fd),
        device_(opened.st_dev),
        inode_(opened.st_ino),
        directory_fd_(::fcntl(directory_fd, F_DUPFD_CLOEXEC, 3)),
        name_(name),
        shared_(shared) {}
  ~PosixRunLockFile() override {
    ::close(fd_);
    if (directory_fd_ >= 0) ::close(directory_fd_);
  }

  Take try_take() override {
    size_under_lock_ = -1;
    for (;;) {
      if (::flock(fd_, (shared_ ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) {
        locked_ = true;
        return Take::TAKEN;
      }
      if (errno == EWOULDBLOCK) return Take::BUSY;
      if (errno != EINTR) return Take::FAILED;
    }
  }

  void release() override {
    locked_ = false;
    size_under_lock_ = -1;
    ::flock(fd_, LOCK_UN);
  }

  bool record_holder(long process_id) override {
    char text[32];
    int length = snprintf(text, sizeof text, "%ld\n", process_id);
    if (::pwrite(fd_, text, static_cast<size_t>(length), 0) != length) return false;
    // The file holds the id alone: what was longer is cut. A size seen
    // since the lock was taken is still the size (only a holder writes),
    // so a file no longer than the id needs no cut.
    return (size_under_lock_ >= 0 && size_under_lock_ <= length) || ::ftruncate(fd_, length) == 0;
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

  bool still_at_its_name() override {
    struct stat named;
    if (directory_fd_ < 0 ||
        ::fstatat(directory_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
    if (named.st_dev != device_ || named.st_ino != inode_) return false;
    // The name is the open file, so its size is the open file's; while the
    // lock lasts, no other run writes the file.
    if (locked_) size_under_lock_ = static_cast<long long>(named.st_size);
    return true;
  }

 private:
  int fd_;
  dev_t device_;
  ino_t inode_;
  int directory_fd_;
  std::string name_;
  bool shared_;
  bool locked_ = false;  // since try_take() took the lock
  // The file's size as seen while the lock is held; -1 when not known.
  long long size_under_lock_ = -1;
};

LockOpening outcome(LockOpening::Outcome what, int error = 0, long owner = -1) {
  LockOpening opening;
  opening.outcome = what;
  opening.error = error;
  opening.owner = owner;
  return opening;
}

// What |info|, found at a lock file's name or open, says against using it.
// |self| is this user's id. Another user's lock file is only refused for
// writing (|make|): one that is only looked at, and never written, may be
// any user's.
LockOpening::Outcome judge(const struct stat& info, uid_t self, bool make) {
  if (S_ISLNK(info.st_mode)) return LockOpening::Outcome::LINK;
  if (!S_ISREG(info.st_mode)) return LockOpening::Outcome::NOT_A_FILE;
  if (make && info.st_uid != self) return LockOpening::Outcome::OTHER_OWNER;
  if (info.st_nlink != 1) return LockOpening::Outcome::OTHER_NAMES;
  return LockOpening::Outcome::OPENED;
}

// True when |info| is a directory of this user that nobody else may enter
// or write.
bool private_to_this_user(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == effective_uid() && (info.st_mode & 07777) == 0700;
}

// The directory |name| in |parent_fd|, opened without following a link,
// made first (mode 0700) when missing and |make| is set; -1 (errno set)
// unless it is private to this user. |*opened| is what fstat said of it.
int open_private(int parent_fd, const char* name, bool make, struct stat* opened) {
  int fd = ::openat(parent_fd, name, DIRECTORY_FLAGS);
  if (fd < 0 && errno == ENOENT && make) {
    if (::mkdirat(parent_fd, name, 0700) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parent_fd, name, DIRECTORY_FLAGS);
  }
  if (fd < 0) return -1;
  if (::fstat(fd, opened) != 0 || !private_to_this_user(*opened)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// The place under /tmp for this user's lock directory, which anyone may
// make first: the directory is made as mkdtemp makes one, with a name
// nobody can guess, and found again by a look through /tmp for one of this
// user's "keldaran-UID-" directories that is private to it, the first by
// name, so that runs that each made one at once settle on the same. Any
// other entry of that form is passed over.
int open_in_tmp(bool make, std::string* path, struct stat* opened) {
  std::string prefix = "keldaran-" + std::to_string(static_cast<long>(effective_uid())) + "-";
  auto find = [&prefix](std::string* found) {
    found->clear();
    DIR* tmp = ::opendir("/tmp");
    if (tmp == nullptr) return;
    while (dirent* entry = ::readdir(tmp)) {
      if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      struct stat info;
      if (::fstatat(::dirfd(tmp), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !private_to_this_user(info)) {
        continue;
      }
      if (found->empty() || strcmp(entry->d_name, found->c_str()) < 0) *found = entry->d_name;
    }
    ::closedir(tmp);
  };
  std::string name;
  find(&name);
  if (name.empty() && make) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return -1;
    find(&name);
    // Another run's, made at the same moment, may come first by name.
    if (name != pattern.substr(5)) ::rmdir(pattern.c_str());
  }
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  *path = "/tmp/" + name;
  int tmp = ::open("/tmp", DIRECTORY_FLAGS);
  if (tmp < 0) return -1;
  int fd = open_private(tmp, name.c_str(), false, opened);
  int error = errno;
  ::close(tmp);
  errno = error;
  return fd;
}

class PosixLocks : public Locks {
 public:
  LockOpening open(Directory* directory, const char* name, bool make) override {
    int directory_fd = posix_directory_descriptor(directory);
    if (directory_fd < 0) return outcome(LockOpening::Outcome::FAILED, EBADF);
    const uid_t self = effective_uid();
    for (int tries = 0; tries < OPEN_TRIES; tries++) {
      struct stat info;
      int fd = -1;
      if (::fstatat(directory_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        LockOpening::Outcome judged = judge(info, self, make);
        if (judged != LockOpening::Outcome::OPENED) {
          return outcome(judged, 0, static_cast<long>(info.st_uid));
        }
        // Without |make| nothing is written to it: reading is enough for a
        // shared lock, and all another user's file allows.
        fd = ::openat(directory_fd, name,
                      (make ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;  // removed since: look again
      } else if (errno != ENOENT) {
        return outcome(LockOpening::Outcome::FAILED, errno);
      } else if (!make) {
        return outcome(LockOpening::Outcome::FAILED, ENOENT);
      } else {
        // Only a file this run makes itself is new; one made by someone
        // else in the meantime is judged as any other.
        fd = ::openat(directory_fd, name,
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno == EEXIST) continue;
      }
      if (fd < 0) {
        int error = errno;
        if (error == ELOOP) return outcome(LockOpening::Outcome::LINK);
        if (error == EACCES || error == EROFS || error == EPERM) {
          return outcome(LockOpening::Outcome::NO_NEW_FILE, error);
        }
        return outcome(LockOpening::Outcome::FAILED, error);
      }
      return judge_open(fd, directory_fd, name, make, self);
    }
    return outcome(LockOpening::Outcome::FAILED, EAGAIN);
  }

  // The candidates, in order: for root, /run/keldaran (only root may make
  // anything in /run); for every user, then, a directory in /tmp that
  // nobody can make first (open_in_tmp). The places that come and go with
  // a login session or an environment variable ($XDG_RUNTIME_DIR,
  // /run/user/UID) are not taken: a nightly job and a sysop's run by hand
  // would find different directories, and their locks would not meet.
  LockOpening user_directory(bool make, std::unique_ptr<Directory>* directory,
                             std::string* path) override {
    int fd = -1;
    struct stat opened;
    if (effective_uid() == 0) {
      int run = ::open("/run", DIRECTORY_FLAGS);
      struct stat info;
      if (run >= 0 && ::fstat(run, &info) == 0 && info.st_uid == 0 &&
          (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        fd = open_private(run, "keldaran", make, &opened);
        if (fd >= 0) *path = "/run/keldaran";
      }
      if (run >= 0) ::close(run);
    }
    if (fd < 0) fd = open_in_tmp(make, path, &opened);
    if (fd < 0) return outcome(LockOpening::Outcome::FAILED, errno);
    *directory = posix_directory(fd, opened);
    return outcome(LockOpening::Outcome::OPENED);
  }

  long process_id() override { return static_cast<long>(::getpid()); }

 private:
  // Judges again what |fd| opened (the name may have changed hands
  // between the look and the open), and takes it when it passes.
  static LockOpening judge_open(int fd, int directory_fd, const char* name, bool make, uid_t self) {
    struct stat info = {};
    LockOpening::Outcome judged = LockOpening::Outcome::FAILED;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else {
      judged = judge(info, self, make);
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
    opening.file = std::make_unique<PosixRunLockFile>(fd, info, directory_fd, name, !make);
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
