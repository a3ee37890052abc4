// Path facts on Windows. Paths are bytes in the system's code page, with
// "\" or "/" between their parts.
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cstring>

#include "platform/path_probe.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string directory_of(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; p++) {
    if (is_separator(*p)) last = p;
  }
  if (last == nullptr) {
    // "C:NAME" lies in the current directory of drive C.
    if (path[0] != '\0' && path[1] == ':') return std::string(path, 2);
    return ".";
  }
  // "\NAME" and "C:\NAME" lie in a root.
  if (last == path || (last == path + 2 && path[1] == ':')) {
    // The separator is kept here: "C:\NAME" gives "C:\", since "C:" alone would mean the drive's
    // current directory. For "\NAME" the length is 0 + 1, which leaves "\".
    return std::string(path, static_cast<size_t>(last - path + 1));
  }
  // The last separator of either kind counts: "data\sub/USERS.DAT" gives "data\sub".
  return std::string(path, static_cast<size_t>(last - path));
}

}  // namespace

std::string path_directory(const char* path) { return directory_of(path); }

PathFacts probe_path_kind(const char* path) {
  PathFacts facts;
  struct _stat64 info;
  if (path[0] != '\0' && _stat64(path, &info) == 0) {
    facts.exists = true;
    facts.is_directory = (info.st_mode & _S_IFDIR) != 0;
    facts.is_regular = (info.st_mode & _S_IFREG) != 0;
    facts.is_device = (info.st_mode & _S_IFCHR) != 0;
    facts.is_pipe = (info.st_mode & _S_IFIFO) != 0;
    if (facts.is_regular) facts.size = static_cast<int64_t>(info.st_size);
  }
  facts.directory = directory_of(path);
  return facts;
}

PathFacts probe_path(const char* path) {
  PathFacts facts = probe_path_kind(path);
  if (facts.exists) {
    // _access() takes 4 to ask about reading and 2 about writing.
    facts.readable = _access(path, 4) == 0;
    facts.writable = _access(path, 2) == 0;
  }
  struct _stat64 directory;
  if (_stat64(facts.directory.c_str(), &directory) == 0 && (directory.st_mode & _S_IFDIR) != 0) {
    facts.directory_exists = true;
    facts.directory_writable = _access(facts.directory.c_str(), 2) == 0;
    facts.directory_searchable = true;
  }
  return facts;
}

namespace {

// The volume and file index of an existing file, as GetFileInformationByHandle
// gives them; false when it cannot be opened to ask.
bool file_index(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 asks only for the file's attributes, so no right to read its contents is needed, and
  // sharing everything avoids a clash with handles others hold. FILE_FLAG_BACKUP_SEMANTICS is what
  // lets a directory be opened. Without FILE_FLAG_OPEN_REPARSE_POINT a symbolic link leads to its
  // target.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

bool existing_file_key(const char* path, FileKey* key) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!file_index(path, &information)) return false;
  key->volume = information.dwVolumeSerialNumber;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  key->index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) |
               information.nFileIndexLow;
  return true;
}

bool same_existing_file(const char* a, const char* b) {
  FileKey first, second;
  // A failed lookup leaves its key at zero, so both results are tested before the keys are
  // compared.
  return existing_file_key(a, &first) && existing_file_key(b, &second) && first == second;
}

std::string current_directory() {
  char buffer[4096];
  if (_getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

bool is_absolute_path(const char* path) {
  if (is_separator(path[0])) return true;
  // Each test guards the next, so a short string is not read past its end. "C:NAME" is not
  // absolute: its third character is no separator.
  return path[0] != '\0' && path[1] == ':' && is_separator(path[2]);
}

std::string with_system_separators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string absolute_path(const char* path) {
  if (is_absolute_path(path)) return path;
  std::string directory = current_directory();
  while (path[0] == '.' && is_separator(path[1])) path += 2;
  // A drive's root such as "C:\" already ends in a separator. Under "C:\BBS", ".\out/A" becomes
  // "C:\BBS\out/A": the path's own separators stay as written.
  if (directory.empty() || !is_separator(directory.back())) directory += '\\';
  return directory + path;
}
