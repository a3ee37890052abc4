// The file system on Windows. Paths are bytes in the board's code page and go
// to the ANSI ("A") functions as they are; every file is opened in binary,
// since the program writes its own CR LF.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_system.h"

namespace {

// Temporary bulletins not yet committed, kept where the console control
// handler (which runs on a thread of its own) can reach them without
// allocating.
constexpr int PENDING_SLOTS = 8;
constexpr int PENDING_PATH_MAX = 1024;
char pending_paths[PENDING_SLOTS][PENDING_PATH_MAX];
volatile LONG pending_in_use[PENDING_SLOTS];

int add_pending(const char* path) {
  if (strlen(path) >= PENDING_PATH_MAX) return -1;
  for (int i = 0; i < PENDING_SLOTS; i++) {
    if (!pending_in_use[i]) {
      memcpy(pending_paths[i], path, strlen(path) + 1);
      InterlockedExchange(&pending_in_use[i], 1);
      return i;
    }
  }
  return -1;
}

void drop_pending(int slot) {
  if (slot >= 0) InterlockedExchange(&pending_in_use[slot], 0);
}

// Everything shared, so that the board's other programs may go on reading,
// writing, renaming or deleting the file while we hold it.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
      return -1;
    }
    return static_cast<long>(got);
  }

 private:
  HANDLE handle_;
};

bool write_all(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The attributes a replaced bulletin had that a new file does not get by
// itself; they are put back on the new one.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A bulletin written into a temporary file beside its final path.
class ReplacingOutputFile : public OutputFile {
 public:
  ReplacingOutputFile(HANDLE handle, std::string temporary, std::string target, int slot,
                      DWORD kept_attributes)
      : handle_(handle),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        slot_(slot),
        kept_attributes_(kept_attributes) {}
  ~ReplacingOutputFile() override { discard(); }

  bool write(const char* data, size_t size) override { return write_all(handle_, data, size); }

  bool close() override {
    bool ok = FlushFileBuffers(handle_) != 0;
    if (!CloseHandle(handle_)) ok = false;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

  bool commit() override {
    // Write-through: the rename is on the disk when the call returns.
    if (!MoveFileExA(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    committed_ = true;
    drop_pending(slot_);
    if (kept_attributes_ != 0) {
      DWORD attributes = GetFileAttributesA(target_.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(target_.c_str(),
                           (attributes & ~FILE_ATTRIBUTE_NORMAL) | kept_attributes_);
      }
    }
    return true;
  }

  void discard() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    if (!committed_ && !discarded_) {
      DeleteFileA(temporary_.c_str());
      drop_pending(slot_);
      discarded_ = true;
    }
  }

 private:
  HANDLE handle_;
  std::string temporary_;
  std::string target_;
  int slot_;
  DWORD kept_attributes_;
  bool committed_ = false;
  bool discarded_ = false;
};

// A device ("NUL", "CON", "COM1") or a pipe: written in place, as it cannot
// be replaced.
class DirectOutputFile : public OutputFile {
 public:
  explicit DirectOutputFile(HANDLE handle) : handle_(handle) {}
  ~DirectOutputFile() override { discard(); }
  bool write(const char* data, size_t size) override { return write_all(handle_, data, size); }
  bool close() override {
    // Devices cannot be flushed, and flushing a pipe would wait for its
    // reader; closing is all there is.
    bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  bool commit() override { return true; }
  void discard() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The path that a symbolic link at |path| finally names, through the open
// |handle|; |path| itself when it is no link or the name cannot be had.
std::string final_path(const char* path, HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  char name[PENDING_PATH_MAX];
  DWORD length = GetFinalPathNameByHandleA(handle, name, sizeof name, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof name) return path;
  return name;
}

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> open_input(const char* path) override {
    HANDLE handle = CreateFileA(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsInputFile>(handle);
  }

  std::unique_ptr<OutputFile> create_output(const char* path) override {
    if (path[0] == '\0') return nullptr;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return nullptr;
    }
    // Opening without truncating tells a device from a file, and proves that
    // an existing bulletin is one we may write, as if we truncated it. A
    // named pipe with no server free fails here at once; opens never wait.
    std::string target = path;
    DWORD kept_attributes = 0;
    HANDLE probe = CreateFileA(path, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      if (GetFileType(probe) != FILE_TYPE_DISK) return std::make_unique<DirectOutputFile>(probe);
      target = final_path(path, probe, attributes);
      CloseHandle(probe);
      if (attributes != INVALID_FILE_ATTRIBUTES) kept_attributes = attributes & KEPT_ATTRIBUTES;
    } else {
      DWORD error = GetLastError();
      // A new bulletin; a missing directory shows when the temporary file
      // cannot be made in it.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return nullptr;
    }

    size_t split = target.size();
    while (split > 0 && !is_separator(target[split - 1])) split--;
    std::string directory = target.substr(0, split);
    std::string base = target.substr(split);
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
      char suffix[48];
      snprintf(suffix, sizeof suffix, ".keldaran-%lu-%u",
               static_cast<unsigned long>(GetCurrentProcessId()), serial++);
      std::string temporary = directory + "." + base + suffix;
      // Registered before it exists, so that a Ctrl-C at any moment after
      // leaves nothing behind.
      int slot = add_pending(temporary.c_str());
      // Shared for deleting, so that the control handler can remove it while
      // it is still open.
      HANDLE handle =
          CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        return std::make_unique<ReplacingOutputFile>(handle, temporary, target, slot,
                                                     kept_attributes);
      }
      drop_pending(slot);
      DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
  }

  bool find_name_ignoring_case(const char* name, char* found, size_t size) override {
    // Windows names mostly ignore case already; this finds the spelling in a
    // directory that was made case-sensitive.
    if (strpbrk(name, "*?\\/:") != nullptr) return false;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(name, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          _stricmp(entry.cFileName, name) == 0 && strlen(entry.cFileName) + 1 <= size) {
        memcpy(found, entry.cFileName, strlen(entry.cFileName) + 1);
        ok = true;
      }
    } while (!ok && FindNextFileA(search, &entry));
    FindClose(search);
    return ok;
  }

  bool same_file(const char* a, const char* b) override {
    BY_HANDLE_FILE_INFORMATION first, second;
    if (!file_identity(a, &first) || !file_identity(b, &second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
  }

 private:
  static bool file_identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // No access is asked for: the identity can be read from any file, even
    // one that another program holds open without sharing.
    HANDLE handle = CreateFileA(path, 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool ok =
        GetFileInformationByHandle(handle, info) != 0 && GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return ok;
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<WindowsFileSystem>(); }

void remove_pending_temporary_files() {
  for (int i = 0; i < PENDING_SLOTS; i++) {
    if (InterlockedExchange(&pending_in_use[i], 0)) DeleteFileA(pending_paths[i]);
  }
}
