// The file system on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace {

// Temporary bulletins not yet committed, kept where a signal handler can
// reach them without allocating.
constexpr int PENDING_SLOTS = 8;
char pending_paths[PENDING_SLOTS][PATH_MAX];
volatile sig_atomic_t pending_in_use[PENDING_SLOTS];

int add_pending(const char* path) {
  for (int i = 0; i < PENDING_SLOTS; i++) {
    if (!pending_in_use[i]) {
      snprintf(pending_paths[i], PATH_MAX, "%s", path);
      pending_in_use[i] = 1;
      return i;
    }
  }
  return -1;
}

void drop_pending(int slot) {
  if (slot >= 0) pending_in_use[slot] = 0;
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

 private:
  int fd_;
};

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

// A bulletin written into a temporary file beside its final path.
class ReplacingOutputFile : public OutputFile {
 public:
  ReplacingOutputFile(int fd, std::string temporary, std::string target, int slot)
      : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)), slot_(slot) {}
  ~ReplacingOutputFile() override { discard(); }

  bool write(const char* data, size_t size) override { return write_all(fd_, data, size); }

  bool close() override {
    bool ok = ::fsync(fd_) == 0;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
  }

  bool commit() override {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    drop_pending(slot_);
    // Make the rename itself durable.
    std::string directory = target_.substr(0, target_.find_last_of('/') + 1);
    int dir_fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd >= 0) {
      ::fsync(dir_fd);
      ::close(dir_fd);
    }
    return true;
  }

  void discard() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!committed_ && !discarded_) {
      ::unlink(temporary_.c_str());
      drop_pending(slot_);
      discarded_ = true;
    }
  }

 private:
  int fd_;
  std::string temporary_;
  std::string target_;
  int slot_;
  bool committed_ = false;
  bool discarded_ = false;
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
  void discard() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Follows symbolic links from |path| to the file they finally name, which
// may not exist yet. False on a loop or a broken chain of directories.
bool resolve_links(const char* path, std::string* target) {
  std::string current = path;
  for (int depth = 0; depth < 40; depth++) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = current;
      return true;
    }
    char link[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    if (link[0] == '/') {
      current = link;
    } else {
      size_t slash = current.find_last_of('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
    }
  }
  return false;
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> open_input(const char* path) override {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Inputs are read once from start to end: let the kernel read ahead
    // further. Only a hint, so its result does not matter.
#ifdef POSIX_FADV_SEQUENTIAL
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> create_output(const char* path) override {
    if (path[0] == '\0') return nullptr;
    std::string target;
    if (!resolve_links(path, &target)) return nullptr;
    struct stat info;
    bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return nullptr;
    if (exists && !S_ISREG(info.st_mode)) {
      // Opened without waiting, so a pipe that nobody reads is an open
      // failure rather than a run that hangs; then writes block as usual.
      int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) return nullptr;
      int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
      }
      return std::make_unique<DirectOutputFile>(fd);
    }
    mode_t mode = 0666 & ~current_umask();
    if (exists) {
      // The old bulletin must be one we may write, as if we truncated it.
      int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (probe < 0) return nullptr;
      ::close(probe);
      mode = info.st_mode & 07777;
    }
    size_t slash = target.find_last_of('/');
    std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary's name must fit where the bulletin's own name fits: a
    // long name is cut so that the two stay within NAME_MAX together.
    static const char kSuffix[] = ".keldaran-XXXXXX";
    const size_t base_max = NAME_MAX - 1 - (sizeof kSuffix - 1);
    if (base.size() > base_max) base.resize(base_max);
    std::string pattern = directory + "." + base + kSuffix;
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return nullptr;
    int slot = add_pending(temporary.data());
    if (::fchmod(fd, mode) != 0 ||
        (exists && ::fchown(fd, info.st_uid, info.st_gid) != 0 && errno != EPERM)) {
      ::close(fd);
      ::unlink(temporary.data());
      drop_pending(slot);
      return nullptr;
    }
    return std::make_unique<ReplacingOutputFile>(fd, temporary.data(), target, slot);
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

  bool same_file(const char* a, const char* b) override {
    struct stat first, second;
    if (::stat(a, &first) != 0 || ::stat(b, &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<PosixFileSystem>(); }

void remove_pending_temporary_files() {
  for (int i = 0; i < PENDING_SLOTS; i++) {
    if (pending_in_use[i]) {
      ::unlink(pending_paths[i]);
      pending_in_use[i] = 0;
    }
  }
}
