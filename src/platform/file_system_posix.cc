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
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/directory_posix.h"
#include "platform/effective_user_posix.h"
#include "platform/file_system.h"
#include "platform/signals_posix.h"
#include "platform/temporary_files.h"

// The build asks for 64-bit file offsets on 32-bit machines (see
// CMakeLists.txt); without them a user file past 2 GiB would not open there.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

// Directories walked through are opened for search only, where the system
// can: a directory this user may search but not read can still be walked.
#if defined(O_PATH)
constexpr int SEARCH_ONLY = O_PATH;
#elif defined(O_SEARCH)
constexpr int SEARCH_ONLY = O_SEARCH;
#else
constexpr int SEARCH_ONLY = O_RDONLY;
#endif

bool on_kernel_file_system(int fd);

// What fstatfs says of the file system an open file is on: its kind and its
// id. Neither changes while the file is open, so a directory asks once.
struct FileSystemFacts {
  unsigned long type = 0;
  uint64_t id = 0;
};
bool file_system_facts(int fd, FileSystemFacts* facts);
bool is_kernel_file_system(const FileSystemFacts& facts);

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

bool fd_standing(int fd, FileStanding* standing) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  standing->regular = S_ISREG(info.st_mode);
  standing->own = info.st_uid == effective_uid();
  standing->owner = static_cast<long>(info.st_uid);
  standing->mode = static_cast<unsigned>(info.st_mode & 07777);
  standing->link_count = static_cast<uint64_t>(info.st_nlink);
  standing->size = static_cast<uint64_t>(info.st_size);
  return true;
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

// A leftover opened for the sweep; the lock is the one every run holds on
// its temporaries while it lives.
class PosixSweptFile : public SweptFile {
 public:
  PosixSweptFile(int directory_fd, std::string name, int fd)
      : directory_fd_(directory_fd), name_(std::move(name)), fd_(fd) {}
  ~PosixSweptFile() override { ::close(fd_); }
  bool is_own_regular_file() override {
    return ::fstat(fd_, &info_) == 0 && S_ISREG(info_.st_mode) && info_.st_uid == effective_uid();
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

// fstatat(|name| in |directory_fd|, not following a link) or, with no
// name, fstat(|directory_fd|), and the mount it is on, both from one look
// where the system has statx; the mount is 0 where the system does not
// tell it.
bool stat_with_mount(int directory_fd, const char* name, struct stat* info, uint64_t* mount) {
#if defined(__linux__) && defined(STATX_MNT_ID)
  struct statx found;
  if (::statx(directory_fd, name != nullptr ? name : "",
              name != nullptr ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH,
              STATX_BASIC_STATS | STATX_MNT_ID, &found) == 0) {
    *info = {};
    info->st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
    info->st_ino = static_cast<ino_t>(found.stx_ino);
    info->st_mode = static_cast<mode_t>(found.stx_mode);
    info->st_nlink = static_cast<nlink_t>(found.stx_nlink);
    info->st_uid = static_cast<uid_t>(found.stx_uid);
    info->st_gid = static_cast<gid_t>(found.stx_gid);
    info->st_rdev = makedev(found.stx_rdev_major, found.stx_rdev_minor);
    info->st_size = static_cast<off_t>(found.stx_size);
    *mount = (found.stx_mask & STATX_MNT_ID) ? found.stx_mnt_id : 0;
    return true;
  }
  if (errno != ENOSYS) return false;
#endif
  *mount = 0;
  return name != nullptr ? ::fstatat(directory_fd, name, info, AT_SYMLINK_NOFOLLOW) == 0
                         : ::fstat(directory_fd, info) == 0;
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

// A scratch file with no name in |directory|: it lives only as long as it
// is open.
int open_scratch_file(const char* directory) {
#ifdef O_TMPFILE
  int fd = ::open(directory, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
    // Without such files here, a named one, unnamed at once; a directory
    // that takes no file fails that the same way.
#endif
  std::string name = std::string(directory) + "/.keldaran-scratch-XXXXXX";
  int named = ::mkstemp(name.data());
  if (named < 0) return -1;
  ::unlink(name.c_str());
  ::fcntl(named, F_SETFD, FD_CLOEXEC);
  return named;
}

// Makes the entries of the directory |directory_fd| (which may be open for
// search only) durable, through a descriptor open for reading. Fails with
// the open's reason (EACCES) for a directory this user may search but not
// read, and with fsync's for the rest: a "cannot" reason where the file
// system cannot sync a directory, EBADF where the system syncs only what
// is open for writing.
bool sync_directory_fd(int directory_fd) {
  int fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool copy_attributes(int from, int to);
bool copy_file_flags(int from, int to);

class PosixPlainFile : public PlainFile {
 public:
  explicit PosixPlainFile(int fd) : fd_(fd) {}
  // |info| is what fstat told of |fd| when it was opened.
  PosixPlainFile(int fd, const struct stat& info)
      : fd_(fd), identity_(identity_of(info)), identity_known_(true) {}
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
  bool write(const char* data, size_t size) override { return write_all(fd_, data, size); }
  bool truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  bool sync() override { return ::fsync(fd_) == 0; }
  void start_sync() override {
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  // The file an open descriptor stands for never changes: it is asked once.
  bool identity(FileIdentity* identity) const override {
    if (!identity_known_) identity_known_ = fd_identity(fd_, &identity_);
    if (identity_known_) *identity = identity_;
    return identity_known_;
  }
  bool standing(FileStanding* standing) const override { return fd_standing(fd_, standing); }
  bool take_on(PlainFile* old_file) override {
    if (old_file == nullptr) {
      return ::fchmod(fd_, 0666 & ~current_umask()) == 0;
    }
    int old_fd = static_cast<PosixPlainFile*>(old_file)->fd_;
    struct stat old, made;
    if (::fstat(old_fd, &old) != 0 || ::fstat(fd_, &made) != 0) return false;
    remember_identity(made);
    auto cannot = [] {
      errno = EPERM;
      return false;
    };
    // The owner must stay; where it cannot be given, the old file is
    // rewritten in place, which keeps owner and group as they are.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      return cannot();
    }
    if (::fchmod(fd_, old.st_mode & 07777) != 0 || !copy_attributes(old_fd, fd_) ||
        !copy_file_flags(old_fd, fd_)) {
      return cannot();
    }
    if (::fstat(fd_, &made) != 0) return false;
    remember_identity(made);
    if ((made.st_mode & 07777) != (old.st_mode & 07777) || made.st_uid != old.st_uid ||
        made.st_gid != old.st_gid) {
      return cannot();
    }
    return true;
  }
  bool hold_as_live_temporary() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  int fd() const { return fd_; }

 private:
  void remember_identity(const struct stat& info) {
    identity_ = identity_of(info);
    identity_known_ = true;
  }

  int fd_;
  mutable FileIdentity identity_;
  mutable bool identity_known_ = false;
};

std::string directory_path_of(int fd);
std::unique_ptr<PlainFile> open_device(int directory_fd, const char* base,
                                       const FileIdentity& expected);

class PosixDirectory : public Directory {
 public:
  // Takes |fd|, open for search at least.
  explicit PosixDirectory(int fd) : fd_(fd) { fd_identity(fd_, &identity_); }
  // Takes |fd|, whose identity fstat has already told.
  PosixDirectory(int fd, const FileIdentity& identity) : fd_(fd), identity_(identity) {}
  // |fd| is a second descriptor of |other|'s directory.
  PosixDirectory(int fd, const PosixDirectory& other)
      : fd_(fd),
        identity_(other.identity_),
        links_(other.links_),
        file_system_(other.file_system_),
        file_system_known_(other.file_system_known_) {}
  // What fstatfs said of this directory's file system when it was opened.
  void keep_file_system(const FileSystemFacts& facts) {
    file_system_ = facts;
    file_system_known_ = true;
  }
  ~PosixDirectory() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::unique_ptr<Directory> duplicate() const override {
    int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirectory>(fd, *this);
  }
  // The links the walk to this directory followed (open_directory_of()),
  // which count against the limit when the walk goes on from here.
  int links() const { return links_; }
  void set_links(int links) { links_ = links; }
  // Gives up the descriptor to the caller.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  FileIdentity identity() const override { return identity_; }
  FileIdentity lasting_identity() const override {
    FileIdentity lasting = identity_;
#ifdef __linux__
    // The file system's id comes from the file system itself (ext4 and
    // most others take it from their UUID), not from the device it is on.
    if (!file_system_known_) {
      FileSystemFacts facts;
      if (!file_system_facts(fd_, &facts)) return lasting;
      file_system_ = facts;
      file_system_known_ = true;
    }
    lasting.device = file_system_.id;
#endif
    return lasting;
  }
  std::string path() const override { return directory_path_of(fd_); }
  bool entry(const char* name, FileIdentity* identity) override {
    struct stat info;
    if (::fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *identity = identity_of(info);
    return true;
  }
  bool facts(const char* name, EntryFacts* facts) override {
    *facts = EntryFacts();
    struct stat info;
    uint64_t mount = 0;
    if (!stat_with_mount(fd_, name, &info, &mount)) return errno == ENOENT;
    facts->identity = identity_of(info);
    facts->link_count = static_cast<uint64_t>(info.st_nlink);
    facts->kind = kind_of(info);
    struct stat directory;
    uint64_t directory_mount = 0;
    if (facts->kind != EntryFacts::REGULAR ||
        !stat_with_mount(fd_, nullptr, &directory, &directory_mount)) {
      return true;
    }
    // A mount point: its name cannot be renamed over.
    if (mount != 0 ? mount != directory_mount : info.st_dev != directory.st_dev) {
      facts->name_is_fixed = true;
    }
    // A sticky directory lets only owners rename.
    uid_t self = effective_uid();
    if ((directory.st_mode & S_ISVTX) && self != 0 && info.st_uid != self &&
        directory.st_uid != self) {
      facts->name_is_fixed = true;
    }
    return true;
  }
  bool kind(const char* name, EntryFacts::Kind* kind) override {
    struct stat info;
    if (::fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      *kind = EntryFacts::NONE;
      return errno == ENOENT;
    }
    *kind = kind_of(info);
    return true;
  }
  std::unique_ptr<PlainFile> create_file(const char* name) override {
    int fd = ::openat(fd_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixPlainFile>(fd);
  }
  std::unique_ptr<PlainFile> create_unnamed() override {
#ifdef O_TMPFILE
    int fd = ::openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return std::make_unique<PosixPlainFile>(fd);
    // Kernels and file systems without such files say so in several ways.
    if (errno == EISDIR || errno == ENOENT || errno == EINVAL) errno = EOPNOTSUPP;
#else
    errno = EOPNOTSUPP;
#endif
    return nullptr;
  }
  bool name_unnamed(PlainFile* file, const char* name) override {
    int fd = static_cast<PosixPlainFile*>(file)->fd();
#ifdef AT_EMPTY_PATH
    if (::linkat(fd, "", fd_, name, AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
#endif
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, fd_, name, AT_SYMLINK_FOLLOW) == 0;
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
  std::unique_ptr<PlainFile> open_for_rewrite(const char* name, bool* readable) override {
    const int flags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    *readable = true;
    int fd = -1;
#ifdef O_NOATIME
    // Read only to be compared with the new bulletin, or copied for undo:
    // its time of access stays as callers left it, where this user may
    // ask that (the file's owner).
    fd = ::openat(fd_, name, O_RDWR | O_NOATIME | flags);
    if (fd < 0 && errno == EPERM) fd = ::openat(fd_, name, O_RDWR | flags);
#else
    fd = ::openat(fd_, name, O_RDWR | flags);
#endif
    if (fd < 0 && errno == EACCES) {
      *readable = false;
      fd = ::openat(fd_, name, O_WRONLY | flags);
    }
    if (fd < 0) return nullptr;
    struct stat info;
    int error = on_kernel_file_system(fd) ? EPERM : 0;
    if (error == 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) error = EAGAIN;
    if (error != 0) {
      ::close(fd);
      errno = error;
      return nullptr;
    }
    return std::make_unique<PosixPlainFile>(fd, info);
  }
  std::unique_ptr<PlainFile> open_device(const char* name, const FileIdentity& identity) override {
    return ::open_device(fd_, name, identity);
  }
  bool exchange(const char* a, const char* b) override {
#ifdef RENAME_EXCHANGE
    return ::renameat2(fd_, a, fd_, b, RENAME_EXCHANGE) == 0;
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return false;
#endif
  }
  bool rename_new(const char* from, const char* to) override {
#ifdef RENAME_NOREPLACE
    return ::renameat2(fd_, from, fd_, to, RENAME_NOREPLACE) == 0;
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return false;
#endif
  }
  bool replace(const char* from, const char* to) override {
    return ::renameat(fd_, from, fd_, to) == 0;
  }
  bool replace_keeping_old(const char* from, const char* to, const char* backup) override {
    if (::linkat(fd_, to, fd_, backup, 0) != 0) return false;
    if (::renameat(fd_, from, fd_, to) != 0) {
      int error = errno;
      ::unlinkat(fd_, backup, 0);
      errno = error;
      return false;
    }
    return true;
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
  int add_pending(const char* name) override {
    return temporary_registry().add(static_cast<intptr_t>(fd_), name);
  }
  void sweep_temporaries_of(const char* base) override {
    PosixSweptDirectory swept(fd_);
    remove_stale_temporaries(&swept, temporary_prefix_for(base));
  }
  int fd() const { return fd_; }

 private:
  static EntryFacts::Kind kind_of(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return EntryFacts::REGULAR;
    if (S_ISDIR(info.st_mode)) return EntryFacts::DIRECTORY;
    if (S_ISLNK(info.st_mode)) return EntryFacts::LINK;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode)) {
      return EntryFacts::DEVICE_OR_PIPE;
    }
    return EntryFacts::OTHER;
  }

  int fd_;
  FileIdentity identity_;
  int links_ = 0;
  mutable FileSystemFacts file_system_;
  mutable bool file_system_known_ = false;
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
  // |info| is what fstat told of |fd| when it was opened.
  PosixInputFile(int fd, const struct stat& info)
      : fd_(fd), identity_(identity_of(info)), identity_known_(true) {}
  ~PosixInputFile() override { ::close(fd_); }
  long read(void* buffer, size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -1;
    }
  }
  // Asked once: the file an open descriptor stands for never changes.
  FileIdentity identity() const override {
    if (!identity_known_) identity_known_ = fd_identity(fd_, &identity_);
    return identity_;
  }
  bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  int fd_;
  mutable FileIdentity identity_;
  mutable bool identity_known_ = false;
};

// Opens a device or pipe for writing without waiting (so that a pipe nobody
// reads is an open failure, not a hang); then writes block as usual.
std::unique_ptr<PlainFile> open_device(int directory_fd, const char* base,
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
  return std::make_unique<PosixPlainFile>(fd);
}

// What the run's standard output and error stand for, looked at once a run:
// which file each descriptor is open on, and whether it is open for
// writing, never changes while it stays open.
class StandardStreams {
 public:
  // When |identity| is the file behind one of them (a bulletin path of
  // /dev/stdout, say), a new descriptor for it, so that the bulletin goes
  // where that stream goes, appended to a log as the log is; -1 otherwise.
  int stream_for(const FileIdentity& identity) {
    if (!known_) {
      for (int i = 0; i < 2; i++) open_[i] = fd_identity(STDOUT_FILENO + i, &identity_[i]);
      known_ = true;
    }
    for (int i = 0; i < 2; i++) {
      if (!open_[i] || !(identity_[i] == identity)) continue;
      // Whether it was opened for writing is asked only of the stream that
      // is the file: most runs name neither.
      int flags = ::fcntl(STDOUT_FILENO + i, F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) continue;
      return ::fcntl(STDOUT_FILENO + i, F_DUPFD_CLOEXEC, 3);
    }
    return -1;
  }

 private:
  bool known_ = false;
  bool open_[2] = {false, false};
  FileIdentity identity_[2];
};

bool file_system_facts(int fd, FileSystemFacts* facts) {
#ifdef __linux__
  struct statfs where;
  if (::fstatfs(fd, &where) != 0) return false;
  facts->type = static_cast<unsigned long>(where.f_type);
  static_assert(sizeof where.f_fsid >= sizeof(uint32_t) * 2, "f_fsid holds two ints");
  uint32_t halves[2];
  memcpy(halves, &where.f_fsid, sizeof halves);
  facts->id = (static_cast<uint64_t>(halves[0]) << 32) | halves[1];
  return true;
#else
  (void)fd;
  (void)facts;
  return false;
#endif
}

bool on_kernel_file_system(int fd) {
  FileSystemFacts facts;
  return file_system_facts(fd, &facts) && is_kernel_file_system(facts);
}

// True for a file system of the kernel's own (process and system settings,
// control groups, tracing and the like), where a bulletin must never be
// written.
bool is_kernel_file_system(const FileSystemFacts& facts) {
#ifdef __linux__
  switch (facts.type) {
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
  (void)facts;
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
  uid_t self = effective_uid();
  bool shared = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
                (directory.st_uid != self && directory.st_uid != 0);
  return !shared || link.st_uid == self || link.st_uid == 0;
}

constexpr int LINKS_MAX = 40;

// The link that the last walk refused to follow, for the line that tells
// why a bulletin cannot be opened (FileSystem::refused_link()).
std::string last_refused_link;

// Notes that the link |name| in |directory_fd| is not followed.
void note_refused_link(int directory_fd, const std::string& name) {
  last_refused_link = joined_path(directory_path_of(directory_fd), name.c_str());
}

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
      if (!link_may_be_followed(fd, info)) {
        note_refused_link(fd, name);
        return fail(EACCES);
      }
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
    // The kernel's own links (a process's directory, say) are its to follow:
    // a link seen here is one on the process file system, which the test
    // above let through. Anything else is opened as the look saw it, not
    // through a link put at its name since.
    bool kernel_link = name != ".." && S_ISLNK(info.st_mode);
    int next = ::openat(fd, name.c_str(),
                        SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC | (kernel_link ? 0 : O_NOFOLLOW));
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
    return std::make_unique<PosixInputFile>(fd, info);
  }

  bool resolve_output(const char* path, ResolvedOutput* resolved) override {
    std::string text = path;
    if (text.empty()) {
      errno = ENOENT;
      return false;
    }
    int links = 0;
    int directory_fd = -1;
    std::string base;
    last_refused_link.clear();
    if (!walk_to_parent(AT_FDCWD, text, &links, &directory_fd, &base)) return false;
    // resolve_in owns |directory_fd| from here whatever it returns.
    return resolve_in(directory_fd, base, links, resolved);
  }

  bool resolve_output_in(std::unique_ptr<Directory> directory, const std::string& name,
                         const char* path, ResolvedOutput* resolved) override {
    auto* posix = dynamic_cast<PosixDirectory*>(directory.get());
    if (posix == nullptr || name.empty()) return resolve_output(path, resolved);
    last_refused_link.clear();
    int links = posix->links();
    // resolve_in owns the descriptor from here whatever it returns.
    return resolve_in(posix->release(), name, links, resolved);
  }

  std::vector<std::string> temporary_directories() override {
    std::vector<std::string> directories;
    const char* named = getenv("TMPDIR");
    if (named != nullptr && named[0] == '/' && strcmp(named, "/tmp") != 0) {
      directories.push_back(named);
    }
    directories.push_back("/tmp");
    return directories;
  }

  std::unique_ptr<PlainFile> open_scratch(const char* directory) override {
    int fd = open_scratch_file(directory);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixPlainFile>(fd);
  }

  bool find_name_ignoring_case(const char* path, char* found, size_t size) override {
    const char* slash = strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    std::string parent = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
    if (name[0] == '\0') return false;
    DIR* directory = ::opendir(parent.c_str());
    if (directory == nullptr) return false;
    std::string best;
    while (dirent* entry = ::readdir(directory)) {
      if (::strcasecmp(entry->d_name, name) != 0) continue;
      // Several spellings may exist; take the same one every time.
      if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    }
    ::closedir(directory);
    if (best.empty()) return false;
    best.insert(0, path, static_cast<size_t>(name - path));
    if (best.size() + 1 > size) return false;
    memcpy(found, best.c_str(), best.size() + 1);
    return true;
  }

  void hold_signals() override { block_fatal_signals(); }
  void release_signals() override { restore_signal_mask(); }

  std::unique_ptr<Directory> open_directory(const char* path) override {
    int fd = ::open(path, SEARCH_ONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirectory>(fd);
  }

  std::string refused_link() const override { return last_refused_link; }

  std::unique_ptr<Directory> open_directory_of(const char* path, std::string* name) override {
    int links = 0;
    int directory_fd = -1;
    if (path[0] == '\0') {
      errno = ENOENT;
      return nullptr;
    }
    last_refused_link.clear();
    if (!walk_to_parent(AT_FDCWD, path, &links, &directory_fd, name)) return nullptr;
    auto directory = std::make_unique<PosixDirectory>(directory_fd);
    directory->set_links(links);
    return directory;
  }

  void pause(int milliseconds) override {
    timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

 private:
  // Finds what the bulletin |base| in the open |directory_fd| (which it
  // takes) leads to. |depth| counts the links followed to get here.
  bool resolve_in(int directory_fd, const std::string& base, int depth, ResolvedOutput* resolved) {
    if (base.empty() || base == "." || base == "..") return fail(directory_fd, EISDIR);
    struct stat info;
    if (::fstatat(directory_fd, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(directory_fd, errno);
    } else if (S_ISLNK(info.st_mode)) {
      return through_link(directory_fd, base, info, depth, resolved);
    } else if (!S_ISDIR(info.st_mode)) {
      int stream = standard_streams_.stream_for(identity_of(info));
      if (stream >= 0) {
        ::close(directory_fd);
        resolved->stream = std::make_unique<PosixPlainFile>(stream);
        return true;
      }
    }
    FileSystemFacts file_system;
    bool file_system_known = file_system_facts(directory_fd, &file_system);
    if (file_system_known && is_kernel_file_system(file_system)) {
      return fail(directory_fd, EPERM);
    }
    auto directory = std::make_unique<PosixDirectory>(directory_fd);
    if (file_system_known) directory->keep_file_system(file_system);
    if (!directory->facts(base.c_str(), &resolved->facts)) return false;
    resolved->directory = std::move(directory);
    resolved->name = base;
    return true;
  }

  // A link at the bulletin's path is followed by this code, one name at a
  // time, under the same rule as the links among the directory parts: the
  // file it leads to is then placed in its own directory. A missing target
  // is made there as a new bulletin. Only the kernel's own links
  // (/dev/fd/N, /proc/self/fd/N) are left to the kernel: they name open
  // files, and only the run's own standard output or error is taken.
  bool through_link(int directory_fd, const std::string& base, const struct stat& link, int depth,
                    ResolvedOutput* resolved) {
    if (!link_may_be_followed(directory_fd, link)) {
      note_refused_link(directory_fd, base);
      return fail(directory_fd, EACCES);
    }
    if (on_process_file_system(directory_fd)) {
      int target = ::openat(directory_fd, base.c_str(), O_PATH | O_CLOEXEC);
      if (target < 0) return fail(directory_fd, errno);
      FileIdentity identity;
      bool known = fd_identity(target, &identity);
      ::close(target);
      int stream = known ? standard_streams_.stream_for(identity) : -1;
      if (stream < 0) return fail(directory_fd, EPERM);
      ::close(directory_fd);
      resolved->stream = std::make_unique<PosixPlainFile>(stream);
      return true;
    }
    if (depth + 1 > LINKS_MAX) return fail(directory_fd, ELOOP);
    char text[PATH_MAX];
    ssize_t length = ::readlinkat(directory_fd, base.c_str(), text, sizeof text - 1);
    if (length <= 0) return fail(directory_fd, length == 0 ? ENOENT : errno);
    int links = depth + 1;
    int target_directory = -1;
    std::string target_base;
    bool walked = walk_to_parent(directory_fd, std::string(text, static_cast<size_t>(length)),
                                 &links, &target_directory, &target_base);
    int error = errno;
    ::close(directory_fd);
    if (!walked) {
      errno = error;
      return false;
    }
    return resolve_in(target_directory, target_base, links, resolved);
  }

  static bool fail(int directory_fd, int error) {
    ::close(directory_fd);
    errno = error;
    return false;
  }

  StandardStreams standard_streams_;
};
}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<PosixFileSystem>(); }

int posix_directory_descriptor(Directory* directory) {
  auto* posix = dynamic_cast<PosixDirectory*>(directory);
  return posix != nullptr ? posix->fd() : -1;
}

std::unique_ptr<Directory> posix_directory(int fd) { return std::make_unique<PosixDirectory>(fd); }

std::unique_ptr<Directory> posix_directory(int fd, const struct stat& opened) {
  return std::make_unique<PosixDirectory>(fd, identity_of(opened));
}

std::unique_ptr<InputFile> open_standard_input() {
  int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixInputFile>(fd);
}

bool change_directory(const char* path) { return ::chdir(path) == 0; }

void remove_registered_temporary(intptr_t where, const char* name) {
  ::unlinkat(static_cast<int>(where), name, 0);
}
