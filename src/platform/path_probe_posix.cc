// Path facts on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/path_probe.h"

namespace {

// Asked as the effective user, who is the one that opens the files.
bool may(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0; }

std::string directory_of(const char* path) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) return ".";
  // For a file in the root, cutting before the slash would leave an empty string, which stat()
  // cannot find.
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

}  // namespace

std::string path_directory(const char* path) { return directory_of(path); }

PathFacts probe_path_kind(const char* path) {
  PathFacts facts;
  struct stat info;
  // stat() follows symbolic links, so the facts are those of the target, and a link whose target
  // is gone counts as missing.
  if (path[0] != '\0' && ::stat(path, &info) == 0) {
    facts.exists = true;
    facts.is_directory = S_ISDIR(info.st_mode);
    facts.is_regular = S_ISREG(info.st_mode);
    facts.is_device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
    facts.is_pipe = S_ISFIFO(info.st_mode);
    if (facts.is_regular) facts.size = static_cast<int64_t>(info.st_size);
  }
  // Filled in for a missing path too, since probe_path() goes on to look at this directory.
  facts.directory = directory_of(path);
  return facts;
}

PathFacts probe_path(const char* path) {
  PathFacts facts = probe_path_kind(path);
  if (facts.exists) {
    facts.readable = may(path, R_OK);
    facts.writable = may(path, W_OK);
  }
  struct stat directory;
  if (::stat(facts.directory.c_str(), &directory) == 0 && S_ISDIR(directory.st_mode)) {
    facts.directory_exists = true;
    // Making or removing an entry takes both write and search permission on the directory, so
    // write permission alone does not count.
    facts.directory_writable = may(facts.directory.c_str(), W_OK | X_OK);
    facts.directory_searchable = may(facts.directory.c_str(), X_OK);
  }
  return facts;
}

bool existing_file_key(const char* path, FileKey* key) {
  struct stat info;
  if (::stat(path, &info) != 0) return false;
  // Device and inode number together name a file, so hard and symbolic links to it give the same
  // key. Setting them only after stat() succeeds keeps |key| untouched on failure.
  key->volume = static_cast<uint64_t>(info.st_dev);
  key->index = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool same_existing_file(const char* a, const char* b) {
  FileKey first, second;
  // Both lookups must succeed first: two missing paths would leave both keys at zero, and so
  // equal.
  return existing_file_key(a, &first) && existing_file_key(b, &second) && first == second;
}

std::string current_directory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

bool is_absolute_path(const char* path) { return path[0] == '/'; }

std::string with_system_separators(std::string path) { return path; }

std::string absolute_path(const char* path) {
  if (is_absolute_path(path)) return path;
  std::string directory = current_directory();
  // "./name" reads better as "name" under the directory.
  while (path[0] == '.' && path[1] == '/') path += 2;
  // The root already ends in a slash: "name" under "/" becomes "/name", not "//name".
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + path;
}
