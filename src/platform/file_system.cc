// What the file systems of every platform share.
#include "platform/file_system.h"

#include <atomic>

#include "platform/temporary_files.h"

bool file_system_cannot(int error) {
  switch (error) {
    case ENOSYS:
    case EINVAL:
    case ENOTSUP:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EROFS:
      return true;
    default:
      return false;
  }
}

namespace {

// Read by a signal handler (on Windows, by the console control handler's
// thread): it must be lock-free.
std::atomic<bool> replaced_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void note_bulletins_replaced() { replaced_flag.store(true); }

bool bulletins_were_replaced() { return replaced_flag.load(); }

std::string joined_path(const std::string& directory, const char* name) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\') {
    return directory + name;
  }
  return directory + "/" + name;
}

std::unique_ptr<Directory> FileSystem::open_directory_of(const char* path, std::string* name) {
  std::string text = path;
#ifdef _WIN32
  size_t end = text.find_last_of("/\\:");
#else
  size_t end = text.find_last_of('/');
#endif
  *name = end == std::string::npos ? text : text.substr(end + 1);
  if (end == std::string::npos) return open_directory(".");
  return open_directory(text.substr(0, end + 1).c_str());
}

std::string Directory::temporary_prefix_for(const char* base) {
  // 255 bytes is the longest name on the file systems a board lives on.
  return temporary_prefix(base, 255 - temporary_name_overhead());
}
