// What the file system says about a path, looked at by its name and without
// opening it: for the lines that explain a failed open, and for --check.
// The POSIX and Windows forms live in path_probe_posix.cc and
// path_probe_windows.cc.
#ifndef KELDARAN_PLATFORM_PATH_PROBE_H_
#define KELDARAN_PLATFORM_PATH_PROBE_H_

#include <cstdint>
#include <string>

struct PathFacts {
  bool exists = false;
  bool is_directory = false;
  bool is_regular = false;
  bool is_device = false;  // a character or block device
  bool is_pipe = false;    // a named pipe (FIFO)
  bool readable = false;   // this user may read it (list it, for a directory)
  bool writable = false;   // this user may write it
  int64_t size = -1;       // of a regular file
  // The directory the path lies in, as the path writes it ("data" for
  // "data/USERS.DAT"), or "." for a bare name.
  std::string directory;
  bool directory_exists = false;  // and is a directory
  bool directory_writable = false;
  bool directory_searchable = false;  // its entries may be reached
};

PathFacts probe_path(const char* path);

// What probe_path() tells of |path| itself (exists, is_directory,
// is_regular, is_device, is_pipe, size) and |directory|, from one look at
// the path: nothing of what this user may do with it, nor of its
// directory. For those who need only its kind.
PathFacts probe_path_kind(const char* path);

// The directory |path| lies in, as the path writes it ("data" for
// "data/USERS.DAT", "." for a bare name): what PathFacts::directory holds,
// told from the path alone, with no look at the file system.
std::string path_directory(const char* path);

// Which existing file a path names: two paths name one file exactly when
// their keys are equal, however each is spelt.
struct FileKey {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileKey&) const = default;
};

// False, |key| untouched, when |path| names no file that can be looked at.
bool existing_file_key(const char* path, FileKey* key);

// True when both paths name one existing file, however each is spelt.
bool same_existing_file(const char* a, const char* b);

// The current directory; empty when it cannot be told.
std::string current_directory();

bool is_absolute_path(const char* path);

// |path| as an absolute path: joined onto the current directory when it is
// relative. Nothing is resolved; the path need not exist.
std::string absolute_path(const char* path);

// |path| as the system writes paths, for a message: on Windows every "/"
// as "\\", so that a configuration's "out/DONORS.ANS" under C:\\BBS shows as
// C:\\BBS\\out\\DONORS.ANS; elsewhere as it is.
std::string with_system_separators(std::string path);

#endif  // KELDARAN_PLATFORM_PATH_PROBE_H_
