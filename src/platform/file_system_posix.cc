// The file system on POSIX systems (Linux first: unnamed temporary files,
// atomic exchange, mount identities; other systems take the plainer paths).
//
// A bulletin path is resolved once, to an open directory and a name in it;
// every later step works on that directory, so a directory renamed or a
// link swapped in behind the run's back cannot redirect it. Links are only
// ever followed by the kernel's own path walk.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/signals_posix.h"
#include "replace/temporary_files.h"

// The build asks for 64-bit file offsets on 32-bit machines (see
// CMakeLists.txt); without them a user file past 2 GiB would not open there.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

// Directories walked through are opened for search only, where the system
// can: a directory this user may search but not read can still be walked.
#ifdef O_PATH
constexpr int SEARCH_ONLY = O_PATH;
#else
constexpr int SEARCH_ONLY = O_RDONLY;
#endif

volatile sig_atomic_t replaced_flag = 0;

bool on_kernel_file_system(int fd);

// Holds the fatal signals back for the life of the object.
class SignalHold {
 public:
  SignalHold() { block_fatal_signals(&saved_); }
  ~SignalHold() { restore_signal_mask(&saved_); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

FileIdentity identity_of(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  return identity;
}

bool fd_identity(int fd, FileIdentity* identity) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  *identity = identity_of(info);
  return true;
}

bool is_one_of(const FileIdentity& identity, const std::vector<FileIdentity>& inputs) {
  for (const FileIdentity& input : inputs) {
    if (input == identity) return true;
  }
  return false;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool pwrite_all(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

// What makes this run's temporary names differ from another's: the time
// and the process.
uint64_t name_seed() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_nsec) + (static_cast<uint64_t>(getpid()) << 32);
}

// The prefix of |base|'s temporaries, cut so that a temporary's name still
// fits where the bulletin's own name fits.
std::string prefix_for(const std::string& base) {
  return temporary_prefix(base, NAME_MAX - temporary_name_overhead());
}

std::string fresh_name_for(const std::string& base) {
  return fresh_temporary_name(prefix_for(base), name_seed());
}

int add_pending(int directory_fd, const char* name) {
  return temporary_registry().add(directory_fd, name);
}

void drop_pending(int slot) { temporary_registry().drop(slot); }

// A leftover opened for the sweep; the lock is the one every run holds on
// its temporaries while it lives.
class PosixSweptFile : public SweptFile {
 public:
  PosixSweptFile(int directory_fd, std::string name, int fd)
      : directory_fd_(directory_fd), name_(std::move(name)), fd_(fd) {}
  ~PosixSweptFile() override { ::close(fd_); }
  bool is_own_regular_file() override {
    return ::fstat(fd_, &info_) == 0 && S_ISREG(info_.st_mode) && info_.st_uid == ::geteuid();
  }
  bool take_lock() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  bool remove() override {
    struct stat again;
    return ::fstatat(directory_fd_, name_.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
           identity_of(again) == identity_of(info_) &&
           ::unlinkat(directory_fd_, name_.c_str(), 0) == 0;
  }

 private:
  int directory_fd_;
  std::string name_;
  int fd_;
  struct stat info_ = {};
};

class PosixSweptDirectory : public SweptDirectory {
 public:
  explicit PosixSweptDirectory(int directory_fd) : directory_fd_(directory_fd) {}
  bool list(const std::string&, std::vector<std::string>* names) override {
    int listing_fd = ::openat(directory_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return false;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
      ::close(listing_fd);
      return false;
    }
    while (dirent* entry = ::readdir(listing)) names->push_back(entry->d_name);
    ::closedir(listing);
    return true;
  }
  std::unique_ptr<SweptFile> open(const char* name) override {
    int fd =
        ::openat(directory_fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixSweptFile>(directory_fd_, name, fd);
  }

 private:
  int directory_fd_;
};

void sweep_stale_temporaries(int directory_fd, const std::string& base) {
  PosixSweptDirectory directory(directory_fd);
  remove_stale_temporaries(&directory, prefix_for(base));
}

// An unnamed temporary file in |directory_fd|, or -1 where the file system
// has none (errno then says why).
int open_unnamed_temporary(int directory_fd, mode_t mode) {
#ifdef O_TMPFILE
  return ::openat(directory_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
  (void)directory_fd;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool unnamed_temporaries_unsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// The mount a file is on, where the system tells it; 0 where it does not.
uint64_t mount_of(int fd) {
#if defined(__linux__) && defined(STATX_MNT_ID)
  struct statx info;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID)) {
    return info.stx_mnt_id;
  }
#else
  (void)fd;
#endif
  return 0;
}

// Carries the extended attributes of |from| (access control lists among
// them) over to |to|, and removes those |to| has that |from| has not (a
// directory's default ACL, say). False when any cannot be carried.
bool copy_attributes(int from, int to) {
#ifdef __linux__
  auto list = [](int fd, std::vector<char>* names) {
    for (;;) {
      ssize_t size = ::flistxattr(fd, nullptr, 0);
      if (size < 0) return errno == ENOTSUP;
      names->resize(static_cast<size_t>(size));
      if (size == 0) return true;
      ssize_t got = ::flistxattr(fd, names->data(), names->size());
      if (got >= 0) {
        names->resize(static_cast<size_t>(got));
        return true;
      }
      if (errno != ERANGE) return false;
    }
  };
  std::vector<char> wanted, present;
  if (!list(from, &wanted) || !list(to, &present)) return false;
  auto holds = [](const std::vector<char>& names, const char* name) {
    for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1) {
      if (strcmp(names.data() + at, name) == 0) return true;
    }
    return false;
  };
  for (size_t at = 0; at < present.size(); at += strlen(present.data() + at) + 1) {
    const char* name = present.data() + at;
    if (!holds(wanted, name) && ::fremovexattr(to, name) != 0) return false;
  }
  std::vector<char> value;
  for (size_t at = 0; at < wanted.size(); at += strlen(wanted.data() + at) + 1) {
    const char* name = wanted.data() + at;
    ssize_t size = ::fgetxattr(from, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size) + 1);
    size = ::fgetxattr(from, name, value.data(), value.size());
    if (size < 0 || ::fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0) != 0) {
      return false;
    }
  }
  return true;
#else
  (void)from;
  (void)to;
  return true;
#endif
}

// The directory an in-place bulletin's finished bytes wait in until commit:
// TMPDIR when set, else /tmp.
const char* scratch_directory() {
  const char* directory = getenv("TMPDIR");
  return directory != nullptr && directory[0] == '/' ? directory : "/tmp";
}

// A scratch file with no name, in the scratch directory: it lives only as
// long as it is open.
int open_scratch_file() {
  const char* directory = scratch_directory();
#ifdef O_TMPFILE
  int fd = ::open(directory, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = std::string(directory) + "/.keldaran-scratch-XXXXXX";
  fd = ::mkstemp(name.data());
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// Makes the entries of the directory |directory_fd| (which may be open for
// search only) durable. A file system that cannot sync a directory has
// nothing to sync; a directory this user may not read is synced by nobody.
bool sync_directory_fd(int directory_fd) {
  int fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP ||
            errno == EROFS || errno == EBADF;
  int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

class PosixPlainFile : public PlainFile {
 public:
  explicit PosixPlainFile(int fd) : fd_(fd) {}
  ~PosixPlainFile() override { ::close(fd_); }
  bool read_at(uint64_t offset, char* buffer, size_t size, size_t* got) override {
    for (;;) {
      ssize_t count = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (count >= 0) {
        *got = static_cast<size_t>(count);
        return true;
      }
      if (errno != EINTR) return false;
    }
  }
  bool write_at(uint64_t offset, const char* data, size_t size) override {
    return pwrite_all(fd_, data, size, static_cast<off_t>(offset));
  }
  bool truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  bool sync() override { return ::fsync(fd_) == 0; }
  bool identity(FileIdentity* identity) const override { return fd_identity(fd_, identity); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class PosixDirectory : public Directory {
 public:
  // Takes |fd|, open for search at least.
  explicit PosixDirectory(int fd) : fd_(fd) { fd_identity(fd_, &identity_); }
  ~PosixDirectory() override { ::close(fd_); }
  FileIdentity identity() const override { return identity_; }
  bool entry(const char* name, FileIdentity* identity) override {
    struct stat info;
    if (::fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *identity = identity_of(info);
    return true;
  }
  std::unique_ptr<PlainFile> create_file(const char* name) override {
    int fd = ::openat(fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixPlainFile>(fd);
  }
  std::unique_ptr<PlainFile> open_file(const char* name, bool writable) override {
    int fd = ::openat(
        fd_, name, (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return nullptr;
    }
    return std::make_unique<PosixPlainFile>(fd);
  }
  bool replace(const char* from, const char* to) override {
    return ::renameat(fd_, from, fd_, to) == 0;
  }
  bool remove_if_same(const char* name, const FileIdentity& identity) override {
    struct stat info;
    if (::fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!(identity_of(info) == identity)) {
      errno = EEXIST;
      return false;
    }
    return ::unlinkat(fd_, name, 0) == 0;
  }
  bool sync() override { return sync_directory_fd(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
  FileIdentity identity_;
};

// The absolute path of the open directory |fd|; empty where the system
// cannot tell it.
std::string directory_path_of(int fd) {
  char self[64], real[PATH_MAX];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  ssize_t length = ::readlink(self, real, sizeof real - 1);
  if (length <= 0 || real[0] != '/') return std::string();
  return std::string(real, static_cast<size_t>(length));
}

// Copies all of |from| (from offset 0) over the start of |to|, then cuts
// |to| to that length and syncs it. Allocates nothing.
bool copy_over(int from, int to) {
  char block[16 * 1024];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(from, block, sizeof block, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    if (!pwrite_all(to, block, static_cast<size_t>(got), offset)) return false;
    offset += got;
  }
  return ::ftruncate(to, offset) == 0 && ::fsync(to) == 0;
}

// Carries the file flags that chattr sets (no dump, no access times, and
// the like) from |from| over to the empty |to|. The flags that would stop
// the run writing or renaming the new file (immutable, append only) are
// left to a rewrite in place: false when |from| has one. True where the
// file system has no such flags.
bool copy_file_flags(int from, int to) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int flags = 0;
  if (::ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) {
    return errno == ENOTTY || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EINVAL;
  }
  if (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) return false;
  const int CARRIED = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOW_FL |
                      FS_SECRM_FL | FS_UNRM_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL;
  int wanted = flags & CARRIED;
  int present = 0;
  if (::ioctl(to, FS_IOC_GETFLAGS, &present) != 0) return wanted == 0;
  if ((present & CARRIED) == wanted) return true;
  int updated = (present & ~CARRIED) | wanted;
  return ::ioctl(to, FS_IOC_SETFLAGS, &updated) == 0;
#else
  (void)from;
  (void)to;
  return true;
#endif
}

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { ::close(fd_); }
  long read(void* buffer, size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -1;
    }
  }
  FileIdentity identity() const override {
    FileIdentity identity;
    fd_identity(fd_, &identity);
    return identity;
  }

 private:
  int fd_;
};

// A bulletin replaced whole: written into a temporary file in its directory,
// then swapped into place.
class ReplacingOutputFile : public OutputFile {
 public:
  // Takes |directory_fd| and |fd| (the temporary, unnamed when |name| is
  // empty, locked either way). |slot| holds the temporary's name when it has
  // one.
  ReplacingOutputFile(int directory_fd, std::string base, int fd, std::string temporary, int slot,
                      std::vector<FileIdentity> inputs)
      : directory_fd_(directory_fd),
        base_(std::move(base)),
        fd_(fd),
        temporary_(std::move(temporary)),
        slot_(slot),
        inputs_(std::move(inputs)) {
    // Both stay open, and so stay the same files, for the output's life.
    fd_identity(fd_, &new_identity_);
    fd_identity(directory_fd_, &directory_identity_);
  }
  ~ReplacingOutputFile() override {
    if (state_ != COMMITTED) discard();
    if (fd_ >= 0) ::close(fd_);
    ::close(directory_fd_);
  }

  bool write(const char* data, size_t size) override { return write_all(fd_, data, size); }

  void start_sync() override {
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a head start for close(): its failure is close()'s to report.
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

  bool close() override { return ::fsync(fd_) == 0; }

  bool prepare(Directory*, const char*, CommitStep* step) override {
    *step = CommitStep();
    {
      SignalHold hold;
      if (temporary_.empty() && !give_name()) return false;
    }
    if (backup_.empty()) backup_ = fresh_name_for(base_);
    prepared_ = true;
    struct stat old;
    has_old_ = ::fstatat(directory_fd_, base_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (has_old_) old_identity_ = identity_of(old);
    std::string directory = directory_path_of(directory_fd_);
    if (directory.empty()) return true;  // no record can find it again
    step->kind = CommitStep::REPLACED;
    step->directory = directory;
    step->directory_identity = directory_identity_;
    step->name = base_;
    step->temporary = temporary_;
    step->backup = backup_;
    step->has_old = has_old_;
    step->old_identity = old_identity_;
    step->new_identity = new_identity_;
    return true;
  }

  bool commit() override {
    SignalHold hold;
    if (temporary_.empty() && !give_name()) return false;
#ifdef RENAME_EXCHANGE
    if (::renameat2(directory_fd_, temporary_.c_str(), directory_fd_, base_.c_str(),
                    RENAME_EXCHANGE) == 0) {
      // The temporary's name now holds what stood at the path: check it.
      struct stat displaced;
      if (::fstatat(directory_fd_, temporary_.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) != 0 ||
          S_ISDIR(displaced.st_mode) || is_one_of(identity_of(displaced), inputs_)) {
        ::renameat2(directory_fd_, temporary_.c_str(), directory_fd_, base_.c_str(),
                    RENAME_EXCHANGE);
        errno = EEXIST;
        return false;
      }
      state_ = COMMITTED;
      displaced_ = EXCHANGED;
      displaced_identity_ = identity_of(displaced);
      // The temporary's name holds the old bulletin now: a signal must not
      // remove it.
      drop_pending(slot_);
      slot_ = -1;
      return true;
    }
    if (errno == ENOENT) {
      // Nothing stands at the path yet.
      if (::renameat2(directory_fd_, temporary_.c_str(), directory_fd_, base_.c_str(),
                      RENAME_NOREPLACE) == 0) {
        committed_without_old();
        return true;
      }
      if (errno == EEXIST) return commit_keeping_backup();
      if (errno != EINVAL && errno != ENOSYS) return false;
    } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      return false;
    }
#endif
    return commit_keeping_backup();
  }

  bool undo() override {
    if (state_ != COMMITTED) return true;
    SignalHold hold;
    bool ok = false;
    switch (displaced_) {
      case EXCHANGED:
#ifdef RENAME_EXCHANGE
        ok = ::renameat2(directory_fd_, temporary_.c_str(), directory_fd_, base_.c_str(),
                         RENAME_EXCHANGE) == 0;
        // The new bulletin is back under the temporary's name.
        if (ok) slot_ = add_pending(directory_fd_, temporary_.c_str());
#endif
        break;
      case BACKED_UP:
        ok = ::renameat(directory_fd_, backup_.c_str(), directory_fd_, base_.c_str()) == 0;
        break;
      case NOTHING:
        ok = remove_own_entry(base_);
        break;
    }
    if (ok) state_ = WRITTEN;
    return ok;
  }

  bool sync_directory() override { return sync_directory_fd(directory_fd_); }

  FileIdentity directory() const override { return directory_identity_; }

  void settle() override {
    if (state_ != COMMITTED) return;
    SignalHold hold;
    // Only the old bulletin itself is removed, never a file put there since.
    if (displaced_ == EXCHANGED) remove_if_identity(temporary_, displaced_identity_);
    if (displaced_ == BACKED_UP) remove_if_identity(backup_, displaced_identity_);
    drop_pending(slot_);
    slot_ = -1;
    state_ = SETTLED;
  }

  void discard() override {
    if (state_ == COMMITTED || state_ == SETTLED || state_ == DISCARDED) return;
    SignalHold hold;
    if (!temporary_.empty()) remove_own_entry(temporary_);
    drop_pending(slot_);
    slot_ = -1;
    state_ = DISCARDED;
  }

  bool rewritten_in_place() const override { return false; }

 private:
  enum State { WRITTEN, COMMITTED, SETTLED, DISCARDED };
  enum Displaced { NOTHING, EXCHANGED, BACKED_UP };

  // Links the unnamed temporary into the directory under a fresh name, so
  // that it can be renamed. The caller holds the signals back.
  bool give_name() {
    for (int attempt = 0; attempt < 100; attempt++) {
      std::string name = fresh_name_for(base_);
      int slot = add_pending(directory_fd_, name.c_str());
      if (link_unnamed(name)) {
        temporary_ = name;
        slot_ = slot;
        return true;
      }
      drop_pending(slot);
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool link_unnamed(const std::string& name) {
#ifdef AT_EMPTY_PATH
    if (::linkat(fd_, "", directory_fd_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
#endif
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    return ::linkat(AT_FDCWD, self, directory_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  // Where the system cannot swap two names: the old file keeps a hidden
  // second name until the run settles, and the new one is renamed over it.
  bool commit_keeping_backup() {
    for (int attempt = 0; attempt < 100; attempt++) {
      // The name a commit record gave it, or a fresh one.
      if (!prepared_ || attempt > 0) backup_ = fresh_name_for(base_);
      if (::linkat(directory_fd_, base_.c_str(), directory_fd_, backup_.c_str(), 0) == 0) {
        struct stat old;
        if (::fstatat(directory_fd_, backup_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
            is_one_of(identity_of(old), inputs_)) {
          ::unlinkat(directory_fd_, backup_.c_str(), 0);
          errno = EEXIST;
          return false;
        }
        if (::renameat(directory_fd_, temporary_.c_str(), directory_fd_, base_.c_str()) != 0) {
          int error = errno;
          ::unlinkat(directory_fd_, backup_.c_str(), 0);
          errno = error;
          return false;
        }
        displaced_identity_ = identity_of(old);
        drop_pending(slot_);
        slot_ = -1;
        state_ = COMMITTED;
        displaced_ = BACKED_UP;
        return true;
      }
      int error = errno;
      if (error == ENOENT) {
        // No old file: a plain rename, which never follows a link.
        if (::renameat(directory_fd_, temporary_.c_str(), directory_fd_, base_.c_str()) != 0) {
          return false;
        }
        committed_without_old();
        return true;
      }
      // A name the record gave may not move: the record names it.
      if (error != EEXIST || prepared_) {
        errno = error;
        return false;
      }
    }
    return false;
  }

  void committed_without_old() {
    drop_pending(slot_);
    slot_ = -1;
    state_ = COMMITTED;
    displaced_ = NOTHING;
  }

  // Removes |name| only while it is still this output's own new file.
  bool remove_own_entry(const std::string& name) { return remove_if_identity(name, new_identity_); }

  bool remove_if_identity(const std::string& name, const FileIdentity& identity) {
    struct stat info;
    if (::fstatat(directory_fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT;
    }
    if (!(identity_of(info) == identity)) return false;
    return ::unlinkat(directory_fd_, name.c_str(), 0) == 0;
  }

  int directory_fd_;
  std::string base_;
  int fd_;
  std::string temporary_;
  int slot_;
  std::vector<FileIdentity> inputs_;
  // The temporary's own identity, and its directory's.
  FileIdentity new_identity_;
  FileIdentity directory_identity_;
  // The old bulletin's second name while it is backed up.
  std::string backup_;
  // What stood at the path when the commit was prepared, and what the commit
  // displaced.
  bool prepared_ = false;
  bool has_old_ = false;
  FileIdentity old_identity_;
  FileIdentity displaced_identity_;
  State state_ = WRITTEN;
  Displaced displaced_ = NOTHING;
};

// A bulletin rewritten in place at commit: the new bytes are finished in a
// scratch file first; before the commit the old bytes are copied into a file
// of their own and synced, and commit copies the new bytes over the old
// file. Undo copies the old bytes back from that copy.
class InPlaceOutputFile : public OutputFile {
 public:
  // Takes |target_fd| (the old file, open for writing and, when
  // |can_restore|, reading) and |scratch_fd|. |directory| and |name| say
  // where the old file is, for the commit record.
  InPlaceOutputFile(int target_fd, int scratch_fd, bool can_restore, std::string directory,
                    FileIdentity directory_identity, std::string name)
      : target_fd_(target_fd),
        scratch_fd_(scratch_fd),
        can_restore_(can_restore),
        directory_(std::move(directory)),
        directory_identity_(directory_identity),
        name_(std::move(name)) {}
  ~InPlaceOutputFile() override {
    ::close(target_fd_);
    ::close(scratch_fd_);
  }
  bool write(const char* data, size_t size) override { return write_all(scratch_fd_, data, size); }
  bool close() override { return true; }
  bool prepare(Directory* kept_in, const char* kept_name, CommitStep* step) override {
    *step = CommitStep();
    if (can_restore_ && !kept_) {
      int kept_fd = -1;
      if (kept_in != nullptr) {
        kept_ = kept_in->create_file(kept_name);
        if (!kept_) return false;
        kept_fd = static_cast<PosixPlainFile*>(kept_.get())->fd();
      } else {
        // No record: the copy serves undo alone.
        kept_fd = open_scratch_file();
        if (kept_fd < 0) return false;
        kept_ = std::make_unique<PosixPlainFile>(kept_fd);
      }
      if (!copy_over(target_fd_, kept_fd)) return false;
    }
    if (directory_.empty() || (can_restore_ && kept_in == nullptr)) return true;
    FileIdentity old;
    fd_identity(target_fd_, &old);
    *step = CommitStep::rewritten_in_place(directory_, directory_identity_, name_, old, kept_name,
                                           can_restore_ ? kept_.get() : nullptr);
    return true;
  }
  bool commit() override {
    if (!kept_ && can_restore_) {
      CommitStep ignored;
      if (!prepare(nullptr, nullptr, &ignored)) return false;
    }
    SignalHold hold;
    if (copy_over(scratch_fd_, target_fd_)) {
      committed_ = true;
      return true;
    }
    int error = errno;
    if (can_restore_) put_old_back();
    errno = error;
    return false;
  }
  bool undo() override {
    if (!committed_) return true;
    if (!can_restore_) {
      errno = EACCES;
      return false;
    }
    SignalHold hold;
    if (!put_old_back()) return false;
    committed_ = false;
    return true;
  }
  bool sync_directory() override { return true; }
  FileIdentity directory() const override { return FileIdentity(); }
  void settle() override { kept_.reset(); }
  void discard() override {}
  bool rewritten_in_place() const override { return true; }
  bool can_undo() const override { return can_restore_; }

 private:
  bool put_old_back() {
    return copy_over(static_cast<PosixPlainFile*>(kept_.get())->fd(), target_fd_);
  }

  int target_fd_;
  int scratch_fd_;
  bool can_restore_;
  bool committed_ = false;
  std::string directory_;
  FileIdentity directory_identity_;
  std::string name_;
  // The copy of the old bytes, once prepared.
  std::unique_ptr<PlainFile> kept_;
};

// A device or a pipe: written in place, as it cannot be replaced.
class DirectOutputFile : public OutputFile {
 public:
  explicit DirectOutputFile(int fd) : fd_(fd) {}
  ~DirectOutputFile() override { discard(); }
  bool write(const char* data, size_t size) override { return write_all(fd_, data, size); }
  bool close() override {
    bool ok = true;
    // Terminals, pipes and some devices cannot be synced; that is no error.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
  }
  bool commit() override { return true; }
  bool undo() override { return true; }
  bool sync_directory() override { return true; }
  FileIdentity directory() const override { return FileIdentity(); }
  void settle() override {}
  void discard() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool rewritten_in_place() const override { return false; }

 private:
  int fd_;
};

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Opens a device or pipe for writing without waiting (so that a pipe nobody
// reads is an open failure, not a hang); then writes block as usual.
std::unique_ptr<OutputFile> open_device(int directory_fd, const char* base,
                                        const FileIdentity& expected) {
  int fd = ::openat(directory_fd, base, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  FileIdentity opened;
  int flags = ::fcntl(fd, F_GETFL);
  if (on_kernel_file_system(fd)) {
    ::close(fd);
    errno = EPERM;
    return nullptr;
  }
  if (!fd_identity(fd, &opened) || !(opened == expected) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EAGAIN;
    return nullptr;
  }
  return std::make_unique<DirectOutputFile>(fd);
}

// When |identity| is the file behind the run's own standard output or error (a bulletin path of
// /dev/stdout, say), a new descriptor for it, so that the bulletin goes where that stream goes,
// appended to a log as the log is; -1 otherwise.
int standard_stream_for(const FileIdentity& identity) {
  for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; fd++) {
    FileIdentity stream;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fd_identity(fd, &stream) &&
        stream == identity) {
      return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
  }
  return -1;
}

// True when |fd| is on a file system of the kernel's own (process and
// system settings, control groups, tracing and the like), where a bulletin
// must never be written.
bool on_kernel_file_system(int fd) {
#ifdef __linux__
  struct statfs where;
  if (::fstatfs(fd, &where) != 0) return false;
  switch (static_cast<unsigned long>(where.f_type)) {
    case 0x9fa0UL:      // proc
    case 0x62656572UL:  // sysfs
    case 0x64626720UL:  // debugfs
    case 0x74726163UL:  // tracefs
    case 0x73636673UL:  // securityfs
    case 0x27e0ebUL:    // cgroup
    case 0x63677270UL:  // cgroup2
    case 0xcafe4a11UL:  // bpf
    case 0x62656570UL:  // configfs
    case 0xde5e81e4UL:  // efivarfs
    case 0x6165676cUL:  // pstore
    case 0x42494e4dUL:  // binfmt_misc
    case 0x6e736673UL:  // nsfs
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

bool on_process_file_system(int fd) {
#ifdef __linux__
  struct statfs where;
  return ::fstatfs(fd, &where) == 0 && static_cast<unsigned long>(where.f_type) == 0x9fa0UL;
#else
  (void)fd;
  return false;
#endif
}

// A link found in the directory |directory_fd| may be followed unless a
// user other than this one or root may write that directory (its group or
// everyone may, or another user owns it) and the link is neither this
// user's nor root's: there anyone who may write could have put it there.
bool link_may_be_followed(int directory_fd, const struct stat& link) {
  struct stat directory;
  if (::fstat(directory_fd, &directory) != 0) return false;
  uid_t self = ::geteuid();
  bool shared = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
                (directory.st_uid != self && directory.st_uid != 0);
  return !shared || link.st_uid == self || link.st_uid == 0;
}

constexpr int LINKS_MAX = 40;

// Opens the root directory for a walk whose names are |*names| (in reverse).
// Where the first name is a plain directory it is opened at once by its
// absolute name and taken off |*names|: an emulator that maps absolute paths
// into a prefix of its own (qemu-user's -L) then finds it where the kernel
// would, while "/" alone would be its prefix. A link or anything else there
// is left to the walk, which opens "/" and checks it as any other name.
int open_root(std::vector<std::string>* names) {
  if (names->size() > 1) {
    const std::string& first = names->back();
    if (!first.empty() && first != "." && first != "..") {
      int fd = ::open(("/" + first).c_str(), SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) {
        names->pop_back();
        return fd;
      }
    }
  }
  return ::open("/", SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC);
}

// Walks |path| from |start_fd| (or from the root for an absolute path) to
// the directory of its last name, opening each directory for search only.
// Links among the directory parts are followed by this walk, one name at a
// time, only where link_may_be_followed() allows, counting in |*links|.
// On success |*directory_fd| is the last directory and |*base| the last
// name (empty when the path ends in "/"); -1 with errno otherwise.
bool walk_to_parent(int start_fd, const std::string& path, int* links, int* directory_fd,
                    std::string* base) {
  std::vector<std::string> names;  // in reverse: the next name is last
  auto push_path = [&names](const std::string& text) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
      size_t slash = text.find('/', at);
      parts.push_back(text.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    for (size_t i = parts.size(); i-- > 0;) names.push_back(parts[i]);
  };
  bool absolute = !path.empty() && path[0] == '/';
  push_path(absolute ? path.substr(1) : path);
  int fd =
      absolute ? open_root(&names) : ::openat(start_fd, ".", SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [&fd](int error) {
    ::close(fd);
    errno = error;
    return false;
  };
  while (names.size() > 1) {
    std::string name = names.back();
    names.pop_back();
    if (name.empty() || name == ".") continue;
    struct stat info;
    if (name != ".." && ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(errno);
    }
    if (name != ".." && S_ISLNK(info.st_mode) && !on_process_file_system(fd)) {
      if (++*links > LINKS_MAX) return fail(ELOOP);
      if (!link_may_be_followed(fd, info)) return fail(EACCES);
      char text[PATH_MAX];
      ssize_t length = ::readlinkat(fd, name.c_str(), text, sizeof text - 1);
      if (length <= 0) return fail(length == 0 ? ENOENT : errno);
      std::string target(text, static_cast<size_t>(length));
      std::string rest_last = names.back();
      names.pop_back();
      bool absolute_target = target[0] == '/';
      push_path((absolute_target ? target.substr(1) : target) + "/" + rest_last);
      if (absolute_target) {
        int root = open_root(&names);
        if (root < 0) return fail(errno);
        ::close(fd);
        fd = root;
      }
      continue;
    }
    // The kernel's own links (a process's directory, say) are its to follow.
    int next = ::openat(
        fd, name.c_str(),
        SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC | (on_process_file_system(fd) ? 0 : O_NOFOLLOW));
    if (next < 0) return fail(errno);
    ::close(fd);
    fd = next;
  }
  *base = names.empty() ? std::string() : names.back();
  *directory_fd = fd;
  return true;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> open_input(const char* path) override {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      errno = EISDIR;
      return nullptr;
    }
    // Inputs are read once from start to end: let the kernel read ahead
    // further. Only a hint, so its result does not matter.
#ifdef POSIX_FADV_SEQUENTIAL
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> create_output(const char* path, const FileIdentity* inputs,
                                            int input_count) override {
    std::vector<FileIdentity> input_list(inputs, inputs + input_count);
    std::string text = path;
    if (text.empty()) {
      errno = ENOENT;
      return nullptr;
    }
    int links = 0;
    int directory_fd = -1;
    std::string base;
    if (!walk_to_parent(AT_FDCWD, text, &links, &directory_fd, &base)) return nullptr;
    if (base.empty() || base == "." || base == "..") {
      ::close(directory_fd);
      errno = EISDIR;
      return nullptr;
    }
    std::unique_ptr<OutputFile> output = open_in(directory_fd, base, input_list, links);
    // open_in owns |directory_fd| from here whatever it returns.
    return output;
  }

  bool find_name_ignoring_case(const char* name, char* found, size_t size) override {
    DIR* directory = ::opendir(".");
    if (directory == nullptr) return false;
    std::string best;
    while (dirent* entry = ::readdir(directory)) {
      if (::strcasecmp(entry->d_name, name) != 0) continue;
      // Several spellings may exist; take the same one every time.
      if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    }
    ::closedir(directory);
    if (best.empty() || best.size() + 1 > size) return false;
    memcpy(found, best.c_str(), best.size() + 1);
    return true;
  }

  void hold_signals() override { block_fatal_signals(&held_); }
  void release_signals() override { restore_signal_mask(&held_); }

  std::unique_ptr<Directory> open_directory(const char* path) override {
    int fd = ::open(path, SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirectory>(fd);
  }

  void pause(int milliseconds) override {
    timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

 private:
  // Prepares the bulletin |base| in the open |directory_fd|, which it takes.
  // |depth| counts the links followed to get here.
  std::unique_ptr<OutputFile> open_in(int directory_fd, const std::string& base,
                                      const std::vector<FileIdentity>& inputs, int depth) {
    struct stat directory_info, info;
    if (::fstat(directory_fd, &directory_info) != 0) return fail(directory_fd);
    if (::fstatat(directory_fd, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(directory_fd);
      if (on_kernel_file_system(directory_fd)) {
        errno = EPERM;
        return fail(directory_fd);
      }
      return new_file(directory_fd, base, inputs);
    }
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return fail(directory_fd);
    }
    if (S_ISLNK(info.st_mode)) return through_link(directory_fd, base, info, inputs, depth);
    if (is_one_of(identity_of(info), inputs)) {
      errno = EEXIST;
      return fail(directory_fd);
    }
    int stream = standard_stream_for(identity_of(info));
    if (stream >= 0) {
      ::close(directory_fd);
      return std::make_unique<DirectOutputFile>(stream);
    }
    if (on_kernel_file_system(directory_fd)) {
      errno = EPERM;
      return fail(directory_fd);
    }
    if (!S_ISREG(info.st_mode)) {
      std::unique_ptr<OutputFile> device =
          open_device(directory_fd, base.c_str(), identity_of(info));
      int error = errno;
      ::close(directory_fd);
      errno = error;
      return device;
    }
    return existing_file(directory_fd, directory_info, base, info, inputs);
  }

  // A link at the bulletin's path is followed by this code, one name at a
  // time, under the same rule as the links among the directory parts: the
  // file it leads to is then replaced in its own directory. A missing
  // target is made there as a new bulletin. Only the kernel's own links
  // (/dev/fd/N, /proc/self/fd/N) are left to the kernel: they name open
  // files, and only the run's own standard output or error is taken.
  std::unique_ptr<OutputFile> through_link(int directory_fd, const std::string& base,
                                           const struct stat& link,
                                           const std::vector<FileIdentity>& inputs, int depth) {
    if (!link_may_be_followed(directory_fd, link)) {
      errno = EACCES;
      return fail(directory_fd);
    }
    if (on_process_file_system(directory_fd)) {
      int target = ::openat(directory_fd, base.c_str(), O_PATH | O_CLOEXEC);
      if (target < 0) return fail(directory_fd);
      FileIdentity identity;
      bool known = fd_identity(target, &identity);
      ::close(target);
      int stream = known ? standard_stream_for(identity) : -1;
      if (stream < 0) {
        errno = EPERM;
        return fail(directory_fd);
      }
      ::close(directory_fd);
      return std::make_unique<DirectOutputFile>(stream);
    }
    if (depth + 1 > LINKS_MAX) {
      errno = ELOOP;
      return fail(directory_fd);
    }
    char text[PATH_MAX];
    ssize_t length = ::readlinkat(directory_fd, base.c_str(), text, sizeof text - 1);
    if (length <= 0) {
      if (length == 0) errno = ENOENT;
      return fail(directory_fd);
    }
    int links = depth + 1;
    int target_directory = -1;
    std::string target_base;
    bool walked = walk_to_parent(directory_fd, std::string(text, static_cast<size_t>(length)),
                                 &links, &target_directory, &target_base);
    int error = errno;
    ::close(directory_fd);
    if (!walked) {
      errno = error;
      return nullptr;
    }
    if (target_base.empty() || target_base == "." || target_base == "..") {
      ::close(target_directory);
      errno = EISDIR;
      return nullptr;
    }
    return open_in(target_directory, target_base, inputs, links);
  }

  std::unique_ptr<OutputFile> new_file(int directory_fd, const std::string& base,
                                       const std::vector<FileIdentity>& inputs) {
    sweep_stale_temporaries(directory_fd, base);
    return make_temporary(directory_fd, base, inputs, 0666 & ~current_umask(), -1, nullptr);
  }

  std::unique_ptr<OutputFile> existing_file(int directory_fd, const struct stat& directory_info,
                                            const std::string& base, const struct stat& info,
                                            const std::vector<FileIdentity>& inputs) {
    // The old bulletin must be one we may write, as if we truncated it; read
    // too where we may, so that an in-place rewrite can be undone.
    const int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    bool readable = true;
    int old_fd = ::openat(directory_fd, base.c_str(), O_RDWR | flags);
    if (old_fd < 0 && errno == EACCES) {
      readable = false;
      old_fd = ::openat(directory_fd, base.c_str(), O_WRONLY | flags);
    }
    if (old_fd < 0) return fail(directory_fd);
    struct stat old;
    if (on_kernel_file_system(old_fd)) {
      ::close(old_fd);
      errno = EPERM;
      return fail(directory_fd);
    }
    if (::fstat(old_fd, &old) != 0 || !(identity_of(old) == identity_of(info)) ||
        !S_ISREG(old.st_mode)) {
      ::close(old_fd);
      errno = EAGAIN;
      return fail(directory_fd);
    }
    sweep_stale_temporaries(directory_fd, base);
    // For the commit record of a rewrite in place, taken while the
    // directory is still open.
    const std::string directory_path = directory_path_of(directory_fd);

    uid_t self = ::geteuid();
    bool in_place = old.st_nlink > 1;
    uint64_t mount = mount_of(old_fd);
    if (mount != 0 ? mount != mount_of(directory_fd) : old.st_dev != directory_info.st_dev) {
      in_place = true;  // a mount point: its name cannot be renamed over
    }
    if ((directory_info.st_mode & S_ISVTX) && self != 0 && old.st_uid != self &&
        directory_info.st_uid != self) {
      in_place = true;  // a sticky directory lets only owners rename
    }
    if (!in_place) {
      int error = 0;
      std::unique_ptr<OutputFile> output =
          make_temporary(directory_fd, base, inputs, old.st_mode & 07777, old_fd, &error);
      if (output) {
        ::close(old_fd);
        return output;
      }
      // make_temporary closed |directory_fd|. It either failed outright, or
      // found that the new file could not be made the same as the old.
      if (error != EACCES && error != EPERM && error != ENOTSUP && error != EROFS) {
        ::close(old_fd);
        errno = error;
        return nullptr;
      }
    } else {
      ::close(directory_fd);
    }
    int scratch = open_scratch_file();
    if (scratch < 0) {
      int error = errno;
      ::close(old_fd);
      errno = error;
      return nullptr;
    }
    return std::make_unique<InPlaceOutputFile>(old_fd, scratch, readable, directory_path,
                                               identity_of(directory_info), base);
  }

  // Makes the temporary file for |base| in |directory_fd| (which it takes),
  // with |mode|. With |old_fd| >= 0 it also gives the temporary the old
  // file's owner, group and attributes; when any of that cannot be done it
  // returns null with |*error| set to EPERM or ENOTSUP, so that the caller
  // can rewrite in place instead.
  std::unique_ptr<OutputFile> make_temporary(int directory_fd, const std::string& base,
                                             const std::vector<FileIdentity>& inputs, mode_t mode,
                                             int old_fd, int* error) {
    std::string name;
    int slot = -1;
    int fd = open_unnamed_temporary(directory_fd, 0600);
    if (fd < 0 && unnamed_temporaries_unsupported(errno)) {
      for (int attempt = 0; attempt < 100; attempt++) {
        SignalHold hold;
        std::string candidate = fresh_name_for(base);
        slot = add_pending(directory_fd, candidate.c_str());
        fd = ::openat(directory_fd, candidate.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
          name = candidate;
          break;
        }
        drop_pending(slot);
        slot = -1;
        if (errno != EEXIST) break;
      }
    }
    if (fd < 0) {
      if (error) *error = errno;
      return fail(directory_fd);
    }
    // Held while this run lives, so that a later run can tell a temporary
    // of a killed run (which it removes) from one of a live run.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto give_up = [&](int reason) -> std::unique_ptr<OutputFile> {
      ::close(fd);
      if (!name.empty()) ::unlinkat(directory_fd, name.c_str(), 0);
      drop_pending(slot);
      if (error) *error = reason;
      errno = reason;
      return fail(directory_fd);
    };
    if (old_fd >= 0) {
      struct stat old, made;
      if (::fstat(old_fd, &old) != 0 || ::fstat(fd, &made) != 0) return give_up(errno);
      if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
          // The owner must stay; where it cannot be given, the old file is
          // rewritten in place, which keeps owner and group as they are.
          return give_up(EPERM);
        }
      }
      if (::fchmod(fd, mode) != 0 || !copy_attributes(old_fd, fd) || !copy_file_flags(old_fd, fd)) {
        return give_up(EPERM);
      }
      if (::fstat(fd, &made) != 0) return give_up(errno);
      if ((made.st_mode & 07777) != (old.st_mode & 07777) || made.st_uid != old.st_uid ||
          made.st_gid != old.st_gid) {
        return give_up(EPERM);
      }
    } else if (::fchmod(fd, mode) != 0) {
      return give_up(errno);
    }
    return std::make_unique<ReplacingOutputFile>(directory_fd, base, fd, name, slot, inputs);
  }

  static std::unique_ptr<OutputFile> fail(int directory_fd) {
    int error = errno;
    ::close(directory_fd);
    errno = error;
    return nullptr;
  }

  sigset_t held_;
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<PosixFileSystem>(); }

std::unique_ptr<InputFile> open_standard_input() {
  int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixInputFile>(fd);
}

void remove_registered_temporary(intptr_t where, const char* name) {
  ::unlinkat(static_cast<int>(where), name, 0);
}

void note_bulletins_replaced() { replaced_flag = 1; }

bool bulletins_were_replaced() { return replaced_flag != 0; }
