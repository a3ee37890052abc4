// The file system on Windows. Paths are bytes in the board's code page and go
// to the ANSI ("A") functions as they are; every file is opened in binary,
// since the program writes its own CR LF.
//
// It gives the primitives of file_system.h; how a bulletin is placed and
// written over them is the same on every platform (replace/). A whole
// replacement here is ReplaceFile, which carries the old file's access
// control lists and other properties over to the new one and keeps the old
// file under a backup name; Windows has no unnamed files and no exchange of
// two names.
//
// Windows has no open-directory calls for the ANSI names, so the steps go by
// path; the directory's identity is taken at open time and checked again
// before each step that changes a name, and every check on what a name
// holds compares identities.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/signals_windows.h"
#include "platform/temporary_files.h"

namespace {

// The POSIX reason closest to a Windows one, for errno.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PIPE_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

bool fail_with(DWORD error) {
  errno = errno_for(error);
  return false;
}

bool fail_with_last_error() { return fail_with(GetLastError()); }

// Temporary bulletins and backups are registered by their whole path.
int add_pending(const std::string& path) { return temporary_registry().add(0, path.c_str()); }

// Everything shared, so that the board's other programs may go on reading,
// writing, renaming or deleting the file while we hold it.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity;
}

bool information(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  if (GetFileInformationByHandle(handle, info)) return true;
  return fail_with_last_error();
}

// What the name |path| itself holds (a link is not followed). Asks for no
// access that another program's sharing could refuse.
bool entry_details(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail_with_last_error();
  bool ok = information(handle, info);
  int error = errno;
  CloseHandle(handle);
  errno = error;
  return ok;
}

bool entry_information(const std::string& path, FileIdentity* identity, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!entry_details(path, &info)) return false;
  *identity = identity_of(info);
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

// Deletes the open |handle|'s file: its name goes at once where the system
// can do that (Windows 10's POSIX deletion), otherwise when its last handle
// closes.
bool mark_deleted(HANDLE handle) {
  // FileDispositionInfoEx, which MinGW's headers keep behind a version test
  // that no _WIN32_WINNT value passes.
  constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  FILE_DISPOSITION_INFO_EX now = {FILE_DISPOSITION_FLAG_DELETE |
                                  FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (SetFileInformationByHandle(handle, DISPOSITION_INFO_EX, &now, sizeof now)) return true;
  FILE_DISPOSITION_INFO at_close = {TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &at_close, sizeof at_close)) {
    return true;
  }
  return fail_with_last_error();
}

// Removes the name |path| only while it holds the file |identity|; true when
// it is gone (or was never there).
bool remove_if_same(const std::string& path, const FileIdentity& identity) {
  HANDLE handle =
      CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    return fail_with(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = information(handle, &info);
  if (ok && !(identity_of(info) == identity)) {
    errno = EEXIST;
    ok = false;
  }
  if (ok) ok = mark_deleted(handle);
  int error = errno;
  CloseHandle(handle);
  errno = error;
  return ok;
}

bool write_all(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return fail_with_last_error();
    if (written == 0) return fail_with(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return true;
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Reads up to |size| bytes at |offset| of a handle opened for synchronous
// I/O; |*got| is 0 at the end of the file.
bool read_at(HANDLE handle, char* buffer, DWORD size, uint64_t offset, DWORD* got) {
  OVERLAPPED where = at_offset(offset);
  *got = 0;
  if (ReadFile(handle, buffer, size, got, &where)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF) return true;
  return fail_with(error);
}

bool write_at(HANDLE handle, const char* data, size_t size, uint64_t offset) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED where = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, &where)) return fail_with_last_error();
    if (written == 0) return fail_with(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

// Fresh letters for a temporary name, mixed from the time and the process;
// the CREATE_NEW settles clashes.
void random_letters(char* out, size_t count) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  fresh_letters(
      out, count,
      static_cast<uint64_t>(now.QuadPart) + (static_cast<uint64_t>(GetCurrentProcessId()) << 32));
}

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// A path cut into its directory part (up to and with its last separator, so
// that a name can be put after it) and its final name.
struct SplitPath {
  std::string directory;
  std::string base;
};

SplitPath split_path(const std::string& path) {
  size_t split = path.size();
  while (split > 0 && !is_separator(path[split - 1])) split--;
  return SplitPath{path.substr(0, split), path.substr(split)};
}

// The directory part of a path as a path that opens the directory itself.
std::string openable_directory(const std::string& directory) {
  if (directory.empty()) return ".";
  if (directory.back() == ':') return directory + ".";
  // "\\?\" paths are taken literally, with no "." in them: a root keeps its
  // separator ("\\?\C:\"), any other directory loses it.
  if (directory.rfind("\\\\?\\", 0) != 0) return directory + ".";
  if (directory.size() >= 2 && directory[directory.size() - 2] == ':') return directory;
  return directory.substr(0, directory.size() - 1);
}

// The prefix of a bulletin's temporary files beside it. A long name is cut
// so that the temporary's name still fits in a name (255) and its path in
// the MAX_PATH that the ANSI functions take; never inside a double-byte
// character.
constexpr size_t NAME_LIMIT = 255;

bool is_lead_byte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

std::string prefix_for(const std::string& directory, const std::string& base) {
  const size_t fixed = temporary_name_overhead();
  size_t room = NAME_LIMIT - fixed;
  const size_t path_limit = MAX_PATH - 1;
  if (directory.size() + fixed + room > path_limit) {
    room = directory.size() + fixed < path_limit ? path_limit - directory.size() - fixed : 0;
  }
  return temporary_prefix(base, room, is_lead_byte);
}

// The attributes a replaced bulletin had that a new file does not get by
// itself; they are put on the new one before it takes the old one's place.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The attributes of the open |handle|'s file that |KEPT_ATTRIBUTES| names.
bool kept_attributes_of(HANDLE handle, DWORD* kept) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(handle, &info)) return false;
  *kept = info.dwFileAttributes & KEPT_ATTRIBUTES;
  return true;
}

// Adds the attributes |kept| to the open |handle|'s file.
bool give_attributes(HANDLE handle, DWORD kept) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!information(handle, &info)) return false;
  FILE_BASIC_INFO basic = {};  // times of zero stay as they are
  basic.FileAttributes = (info.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL) | kept;
  if (SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return true;
  return fail_with_last_error();
}

// Opens the regular file |path| (never a link) with |access|, shared with
// everything, and, when |identity| is given, only while it is still that
// file. INVALID_HANDLE_VALUE on failure, with the system's reason in
// |*error|: ERROR_FILE_INVALID when it is another file by now, or no
// regular file.
HANDLE open_regular(const std::string& path, DWORD access, const FileIdentity* identity,
                    DWORD* error) {
  HANDLE handle = CreateFileA(path.c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (identity != nullptr && !(identity_of(info) == *identity)) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    *error = ERROR_FILE_INVALID;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// The errno for a failed open_regular().
int errno_for_open(DWORD error) { return error == ERROR_FILE_INVALID ? EAGAIN : errno_for(error); }

// Whether the name of the regular file |path| (the file |identity|) is fixed:
// ReplaceFile must read the old file and rename it, so a file that may be
// written but not renamed is. A program that holds the file and shares no
// deleting may have let go by the commit: that one's name is not fixed.
bool probe_name_is_fixed(const std::string& path, const FileIdentity& identity, bool* fixed) {
  DWORD error = 0;
  HANDLE probe = open_regular(path, GENERIC_READ | GENERIC_WRITE | DELETE, &identity, &error);
  *fixed = probe == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED;
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
  } else if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
    errno = errno_for_open(error);
    return false;
  }
  return true;
}

// The regular file |path| (while it is |identity|, when given) open for a
// rewrite in place: for reading and writing, so that the rewrite can be
// undone, or only for writing (|*readable| false), as a truncate would be;
// without delete access, which would keep the board's readers out. The
// read-only attribute refuses it to every writer, whatever its rights would
// allow. INVALID_HANDLE_VALUE on failure, errno set.
HANDLE open_for_rewriting(const std::string& path, const FileIdentity* identity, bool* readable) {
  DWORD error = 0;
  *readable = true;
  HANDLE handle = open_regular(path, GENERIC_READ | GENERIC_WRITE, identity, &error);
  if (handle == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
    *readable = false;
    handle = open_regular(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, identity, &error);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_for_open(error);
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = information(handle, &info);
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    ok = false;
  }
  if (!ok) {
    int reason = errno;
    CloseHandle(handle);
    errno = reason;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Puts |replacement| in the place of |replaced| with ReplaceFile, which
// carries the old file's access control lists and other properties over to
// the new one and moves the old one to |backup|, which must be free: it
// would be replaced. False with nothing changed on failure.
bool replace_with_backup(const std::string& replaced, const std::string& replacement,
                         const std::string& backup) {
  if (ReplaceFileA(replaced.c_str(), replacement.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file has gone to the backup name, and the new one could not
    // take its place: the old one goes back.
    MoveFileExA(backup.c_str(), replaced.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  return fail_with(error);
}

// The path that the open |handle| finally names (a link followed), or empty.
std::string final_path(HANDLE handle) {
  char name[1024];
  DWORD length = GetFinalPathNameByHandleA(handle, name, sizeof name, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof name) return std::string();
  return name;
}

// Where the bulletin path |path| leads: the file it names, a link followed
// by the system's own open, as |*target|, and whether that exists; or a
// device ("NUL", "CON", "COM1") or a pipe, which is then |*device|, open for
// writing. Opening for writing without truncating tells a device from a
// file, and proves that an existing bulletin is one we may write, as if we
// truncated it. A named pipe with no instance free fails here at once;
// opens never wait, and a pipe is opened only once, as opening it takes an
// instance.
bool follow_output_path(const std::string& path, std::string* target, bool* exists,
                        HANDLE* device) {
  *device = INVALID_HANDLE_VALUE;
  *target = path;
  *exists = false;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
      return false;
    }
    // Anything but a free name (read-only, not ours to write, a link to
    // nowhere, a missing directory) is refused.
    if (error != ERROR_FILE_NOT_FOUND || attributes != INVALID_FILE_ATTRIBUTES) {
      return fail_with(error);
    }
    return true;
  }
  if (GetFileType(probe) != FILE_TYPE_DISK) {
    *device = probe;
    return true;
  }
  // A link is followed by the system's own open, and the file it leads to
  // is placed in its own directory.
  DWORD entry = GetFileAttributesA(path.c_str());
  bool ok = entry != INVALID_FILE_ATTRIBUTES || fail_with_last_error();
  if (ok && (entry & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *target = final_path(probe);
    if (target->empty()) {
      errno = ENOTSUP;
      ok = false;
    }
  }
  int reason = errno;
  CloseHandle(probe);
  errno = reason;
  *exists = ok;
  return ok;
}

// A leftover opened for the sweep. A live run holds its temporary open for
// writing while it writes it, so that asking for the file shared with
// nobody fails then: the open is the lock's test.
class WindowsSweptFile : public SweptFile {
 public:
  explicit WindowsSweptFile(HANDLE handle) : handle_(handle) {}
  ~WindowsSweptFile() override { CloseHandle(handle_); }
  bool is_own_regular_file() override { return true; }
  bool take_lock() override { return true; }
  bool remove() override { return mark_deleted(handle_); }

 private:
  HANDLE handle_;
};

// Lists only files: no directories, no links.
class WindowsSweptDirectory : public SweptDirectory {
 public:
  explicit WindowsSweptDirectory(const std::string& directory) : directory_(directory) {}
  bool list(const std::string& prefix, std::vector<std::string>* names) override {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((directory_ + prefix + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
      if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          0) {
        names->push_back(entry.cFileName);
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return true;
  }
  std::unique_ptr<SweptFile> open(const char* name) override {
    HANDLE file = CreateFileA((directory_ + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsSweptFile>(file);
  }

 private:
  const std::string& directory_;
};

void sweep_stale_temporaries(const std::string& directory, const std::string& prefix) {
  WindowsSweptDirectory swept(directory);
  remove_stale_temporaries(&swept, prefix);
}

// The system's directory for temporary files, with its separator; empty
// (errno set) when it cannot be told.
std::string temporary_directory() {
  char directory[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof directory, directory);
  if (length == 0 || length > MAX_PATH) {
    fail_with_last_error();
    return std::string();
  }
  return std::string(directory, length);
}

// A scratch file in |directory| for the finished copy of a bulletin that is
// rewritten in place. The system deletes it when its handle closes,
// however the process ends.
HANDLE open_scratch_file(std::string directory) {
  if (!directory.empty() && !is_separator(directory.back())) directory += '\\';
  for (int attempt = 0; attempt < 100; attempt++) {
    char letters[TEMPORARY_LETTERS + 1];
    random_letters(letters, TEMPORARY_LETTERS);
    std::string name = directory + ".keldaran-scratch-" + letters;
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      fail_with(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  fail_with(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The directory part |directory| (with its separator, or empty) as a full
// path with its separator, for the commit record; empty when it cannot be
// told.
std::string full_directory(const std::string& directory) {
  char full[MAX_PATH + 1];
  DWORD length =
      GetFullPathNameA(openable_directory(directory).c_str(), sizeof full, full, nullptr);
  if (length == 0 || length > MAX_PATH) return std::string();
  std::string path(full, length);
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  return path;
}

// An open handle that its directory may have to let go of before the file
// takes a name (WindowsDirectory::replace_keeping_old()).
struct OpenHandle {
  explicit OpenHandle(HANDLE opened) : handle(opened) {}
  ~OpenHandle() { close(); }
  void close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  HANDLE handle;
};

class WindowsPlainFile : public PlainFile {
 public:
  explicit WindowsPlainFile(HANDLE handle)
      : open_(std::make_shared<OpenHandle>(handle)), disk_(GetFileType(handle) == FILE_TYPE_DISK) {}
  bool read_at(uint64_t offset, char* buffer, size_t size, size_t* got) override {
    DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!::read_at(handle(), buffer, wanted, offset, &count)) return false;
    *got = count;
    return true;
  }
  bool write_at(uint64_t offset, const char* data, size_t size) override {
    return ::write_at(handle(), data, size, offset);
  }
  // A file is written at its own count of what was written, which reads and
  // writes at an offset leave alone (they move the handle's position); a
  // device or a pipe as it goes.
  bool write(const char* data, size_t size) override {
    if (!disk_) return write_all(handle(), data, size);
    if (!::write_at(handle(), data, size, written_)) return false;
    written_ += size;
    return true;
  }
  bool truncate(uint64_t size) override {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (SetFilePointerEx(handle(), end, nullptr, FILE_BEGIN) && SetEndOfFile(handle())) {
      return true;
    }
    return fail_with_last_error();
  }
  // Devices cannot be flushed, and flushing a pipe would wait for its
  // reader: they have nothing to sync.
  bool sync() override {
    if (!disk_) {
      errno = ENOTSUP;
      return false;
    }
    return FlushFileBuffers(handle()) != 0 || fail_with_last_error();
  }
  // Windows has no call that starts a flush without waiting for it: the
  // default start_sync() does nothing.
  bool identity(FileIdentity* identity) const override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!information(handle(), &info)) return false;
    *identity = identity_of(info);
    return true;
  }
  // A board on Windows is one user's: the files of its directory are taken
  // to be the run's own, with no mode but their links and size to check.
  bool standing(FileStanding* standing) const override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!information(handle(), &info)) return false;
    standing->regular = disk_ && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    standing->own = true;
    standing->owner = -1;
    standing->mode = 0600;
    standing->link_count = info.nNumberOfLinks;
    standing->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
  }
  // ReplaceFile gives the new file the old one's access control lists and
  // other properties itself; the attributes it leaves out are given here.
  // A file with no old one gets what the directory's own lists give.
  bool take_on(PlainFile* old) override {
    if (old == nullptr) return true;
    DWORD kept = 0;
    if (!kept_attributes_of(static_cast<WindowsPlainFile*>(old)->handle(), &kept)) return false;
    return kept == 0 || give_attributes(handle(), kept);
  }
  // The handle itself, shared with no other writer, tells a later run's
  // sweep that this run is alive (WindowsSweptDirectory::open()).
  bool hold_as_live_temporary() override { return true; }
  HANDLE handle() const { return open_->handle; }
  std::weak_ptr<OpenHandle> open_handle() const { return open_; }

 private:
  std::shared_ptr<OpenHandle> open_;
  bool disk_;
  uint64_t written_ = 0;
};

// Windows opens no directory for the ANSI names: the steps go by path, and
// the directory's identity, taken when it was opened, is checked before
// each step that changes a name.
//
// Windows has no unnamed files and no exchange of two names: create_unnamed()
// and name_unnamed() keep the defaults' "cannot", and so does exchange(),
// except that it tells a missing name (ENOENT), so that a new bulletin is
// moved to a free name rather than over one.
class WindowsDirectory : public Directory {
 public:
  // |directory| is the directory's path with its separator, or empty for
  // the current directory.
  WindowsDirectory(std::string directory, const FileIdentity& identity)
      : directory_(std::move(directory)), identity_(identity) {}
  FileIdentity identity() const override { return identity_; }
  std::string path() const override { return full_directory(directory_); }
  bool entry(const char* name, FileIdentity* identity) override {
    return entry_information(directory_ + name, identity, nullptr);
  }
  bool facts(const char* name, EntryFacts* facts) override {
    *facts = EntryFacts();
    const std::string path = directory_ + name;
    HANDLE handle =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || fail_with(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    bool ok = !disk || information(handle, &info);
    int reason = errno;
    CloseHandle(handle);
    errno = reason;
    if (!ok) return false;
    if (!disk) {
      facts->kind = EntryFacts::DEVICE_OR_PIPE;
      return true;
    }
    facts->identity = identity_of(info);
    facts->link_count = info.nNumberOfLinks;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      facts->kind = EntryFacts::LINK;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      facts->kind = EntryFacts::DIRECTORY;
    } else {
      facts->kind = EntryFacts::REGULAR;
      return probe_name_is_fixed(path, facts->identity, &facts->name_is_fixed);
    }
    return true;
  }
  std::unique_ptr<PlainFile> create_file(const char* name) override {
    if (!still_there()) return nullptr;
    // Shared for deleting, so that the control handler can remove it while
    // it is still open; shared with no other writer, which tells a later
    // run that this one is alive.
    HANDLE handle = CreateFileA((directory_ + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      fail_with_last_error();
      return nullptr;
    }
    auto file = std::make_unique<WindowsPlainFile>(handle);
    std::erase_if(created_, [](const Created& created) { return created.open.expired(); });
    Created created{name, FileIdentity(), file->open_handle()};
    file->identity(&created.identity);
    created_.push_back(created);
    return file;
  }
  std::unique_ptr<PlainFile> open_file(const char* name, bool writable) override {
    DWORD error = 0;
    HANDLE handle = open_regular(
        directory_ + name, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, nullptr, &error);
    if (handle == INVALID_HANDLE_VALUE) {
      errno = error == ERROR_FILE_INVALID ? EINVAL : errno_for(error);
      return nullptr;
    }
    return std::make_unique<WindowsPlainFile>(handle);
  }
  std::unique_ptr<PlainFile> open_for_rewrite(const char* name, bool* readable) override {
    HANDLE handle = open_for_rewriting(directory_ + name, nullptr, readable);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsPlainFile>(handle);
  }
  std::unique_ptr<PlainFile> open_device(const char* name, const FileIdentity& identity) override {
    HANDLE handle = CreateFileA((directory_ + name).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      fail_with_last_error();
      return nullptr;
    }
    // A device has no identity of its own; a file has, and is not one.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) == FILE_TYPE_DISK ||
        (!(identity == FileIdentity()) &&
         (!GetFileInformationByHandle(handle, &info) || !(identity_of(info) == identity)))) {
      CloseHandle(handle);
      errno = EAGAIN;
      return nullptr;
    }
    return std::make_unique<WindowsPlainFile>(handle);
  }
  bool exchange(const char* a, const char* b) override {
    for (const char* name : {a, b}) {
      if (GetFileAttributesA((directory_ + name).c_str()) == INVALID_FILE_ATTRIBUTES &&
          GetLastError() == ERROR_FILE_NOT_FOUND) {
        errno = ENOENT;
        return false;
      }
    }
    errno = ENOSYS;
    return false;
  }
  bool rename_new(const char* from, const char* to) override { return move(from, to, 0); }
  bool free_to_replace(const char* name) override {
    DWORD error = 0;
    HANDLE probe = open_regular(directory_ + name, DELETE, nullptr, &error);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      return true;
    }
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return true;
    errno = EBUSY;
    return false;
  }
  bool replace(const char* from, const char* to) override {
    return move(from, to, MOVEFILE_REPLACE_EXISTING);
  }
  // ReplaceFile opens the new file shared with nobody: a temporary that this
  // directory made is let go of first (its bytes are synced by now).
  bool replace_keeping_old(const char* from, const char* to, const char* backup) override {
    if (!still_there()) return false;
    const std::string backup_path = directory_ + backup;
    if (GetFileAttributesA(backup_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      errno = EEXIST;
      return false;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return fail_with_last_error();
    let_go_of(from, nullptr);
    return replace_with_backup(directory_ + to, directory_ + from, backup_path);
  }
  // Where the system has no deletion that takes the name away at once, a
  // name goes when the file's last handle closes: a file that this
  // directory made and still holds is let go of too, under whatever name it
  // has by now.
  bool remove_if_same(const char* name, const FileIdentity& identity) override {
    if (!::remove_if_same(directory_ + name, identity)) return false;
    let_go_of(nullptr, &identity);
    return true;
  }
  // Windows has no call that makes a directory's entries durable by
  // themselves; the moves ask for write-through.
  bool sync() override { return true; }
  int add_pending(const char* name) override { return ::add_pending(directory_ + name); }
  void sweep_temporaries_of(const char* base) override {
    sweep_stale_temporaries(directory_, prefix_for(directory_, base));
  }
  std::string temporary_prefix_for(const char* base) override {
    return prefix_for(directory_, base);
  }

 private:
  // A file that create_file() made, while it is open, with its identity as
  // it was made: wine tells a renamed file's open handle with no volume.
  struct Created {
    std::string name;
    FileIdentity identity;
    std::weak_ptr<OpenHandle> open;
  };

  bool still_there() {
    FileIdentity now;
    if (!entry_information(openable_directory(directory_), &now, nullptr)) return false;
    if (now == identity_) return true;
    errno = EAGAIN;
    return false;
  }

  // Closes the handle of each file that create_file() made as |name| and
  // that is the file |identity| (either one, when the other is null).
  void let_go_of(const char* name, const FileIdentity* identity) {
    for (const Created& created : created_) {
      std::shared_ptr<OpenHandle> open = created.open.lock();
      if (!open || (name != nullptr && created.name != name)) continue;
      if (identity == nullptr || created.identity == *identity) open->close();
    }
  }

  // A file that this directory made is let go of once it has moved: the
  // steps after go by its name, and the board's programs may write it.
  bool move(const char* from, const char* to, DWORD flags) {
    if (!still_there()) return false;
    if (!MoveFileExA((directory_ + from).c_str(), (directory_ + to).c_str(),
                     flags | MOVEFILE_WRITE_THROUGH)) {
      return fail_with_last_error();
    }
    let_go_of(from, nullptr);
    return true;
  }

  std::string directory_;
  FileIdentity identity_;
  std::vector<Created> created_;
};

class WindowsInputFile : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : handle_(handle) {}
  ~WindowsInputFile() override { CloseHandle(handle_); }
  long read(void* buffer, size_t size) override {
    DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) {
      // A pipe whose writer has gone is at its end, not broken.
      DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      fail_with(error);
      return -1;
    }
    return static_cast<long>(got);
  }
  FileIdentity identity() const override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return FileIdentity();
    return identity_of(info);
  }
  bool rewind() override {
    // Only a disk file has a position to go back to.
    if (GetFileType(handle_) != FILE_TYPE_DISK) {
      errno = ESPIPE;
      return false;
    }
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) {
      fail_with(GetLastError());
      return false;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> open_input(const char* path) override {
    HANDLE handle = CreateFileA(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // Windows refuses a directory opened as a file with "access denied".
      DWORD attributes = GetFileAttributesA(path);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
      } else {
        fail_with(error);
      }
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      errno = EISDIR;
      return nullptr;
    }
    return std::make_unique<WindowsInputFile>(handle);
  }

  bool resolve_output(const char* path, ResolvedOutput* resolved) override {
    std::string target;
    bool exists = false;
    HANDLE device = INVALID_HANDLE_VALUE;
    if (!follow_output_path(path, &target, &exists, &device)) return false;
    if (device != INVALID_HANDLE_VALUE) {
      // Opening it again would take a pipe's second instance: the open
      // device is written as it is.
      resolved->facts.kind = EntryFacts::DEVICE_OR_PIPE;
      resolved->stream = std::make_unique<WindowsPlainFile>(device);
      return true;
    }
    SplitPath split = split_path(target);
    FileIdentity identity;
    if (!directory_of(split, &identity)) return false;
    auto directory = std::make_unique<WindowsDirectory>(split.directory, identity);
    if (!directory->facts(split.base.c_str(), &resolved->facts)) return false;
    resolved->directory = std::move(directory);
    resolved->name = split.base;
    return true;
  }

  // GetTempPath takes TMP, then TEMP, then the user's profile directory.
  std::vector<std::string> temporary_directories() override {
    std::string directory = temporary_directory();
    if (directory.empty()) return {};
    return {directory};
  }

  std::unique_ptr<PlainFile> open_scratch(const char* directory) override {
    HANDLE handle = open_scratch_file(directory);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsPlainFile>(handle);
  }

  bool find_name_ignoring_case(const char* path, char* found, size_t size) override {
    // Windows names mostly ignore case already; this finds the spelling in a
    // directory that was made case-sensitive.
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++) {
      if (is_separator(*p)) name = p + 1;
    }
    if (name[0] == '\0' || strpbrk(name, "*?") != nullptr) return false;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    do {
      std::string spelt = std::string(path, name) + entry.cFileName;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          _stricmp(entry.cFileName, name) == 0 && spelt.size() + 1 <= size) {
        memcpy(found, spelt.c_str(), spelt.size() + 1);
        ok = true;
      }
    } while (!ok && FindNextFileA(search, &entry));
    FindClose(search);
    return ok;
  }

  void hold_signals() override { hold_console_control(); }
  void release_signals() override { release_console_control(); }
  void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  std::unique_ptr<Directory> open_directory(const char* path) override {
    std::string directory = path[0] != '\0' ? path : ".";
    if (!is_separator(directory.back())) directory += '\\';
    FileIdentity identity;
    DWORD attributes = 0;
    if (!entry_information(openable_directory(directory), &identity, &attributes)) return nullptr;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      errno = ENOTDIR;
      return nullptr;
    }
    return std::make_unique<WindowsDirectory>(directory, identity);
  }

 private:
  // The identity of the directory of |split|, which must hold a name.
  static bool directory_of(const SplitPath& split, FileIdentity* identity) {
    if (split.base.empty() || split.base == "." || split.base == "..") {
      errno = EISDIR;
      return false;
    }
    DWORD attributes = 0;
    if (!entry_information(openable_directory(split.directory), identity, &attributes)) {
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      errno = ENOTDIR;
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<WindowsFileSystem>(); }

std::unique_ptr<InputFile> open_standard_input() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return nullptr;
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    fail_with_last_error();
    return nullptr;
  }
  return std::make_unique<WindowsInputFile>(copy);
}

bool change_directory(const char* path) {
  return SetCurrentDirectoryA(path) ? true : fail_with_last_error();
}

void remove_registered_temporary(intptr_t, const char* path) {
  // The run may still be writing the file: shared with everything.
  HANDLE file = CreateFileA(path, DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  mark_deleted(file);
  CloseHandle(file);
}
