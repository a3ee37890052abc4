// Lock files on Windows: LockFileEx on a file opened without following a
// reparse point, and shared with nobody who would delete or rename it.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/lock.h"

namespace {

// Windows locks are mandatory: a locked byte may not be read through any
// other handle. The lock is taken on a byte far past the holder's process
// id, so that a waiting run can still read it.
constexpr DWORD LOCKED_OFFSET = 0x7FFFFFFF;

// Turns the calling thread's last Windows error into an errno value. Call it before any other
// system call, CloseHandle included, because that call may replace the error. An error without a
// case of its own becomes EIO.
int errno_of_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    default:
      return EIO;
  }
}

// The lock file is opened without FILE_FLAG_OVERLAPPED, so the calls that take this structure
// finish before they return; it is there to carry the byte offset. The process id is therefore
// read and written at byte 0 wherever the file position stands.
OVERLAPPED at_offset(DWORD offset) {
  OVERLAPPED where = {};
  where.Offset = offset;
  return where;
}

class WindowsRunLockFile : public RunLockFile {
 public:
  explicit WindowsRunLockFile(HANDLE handle) : handle_(handle) {}
  ~WindowsRunLockFile() override {
    release();
    CloseHandle(handle_);
  }

  void release() override {
    if (!taken_) return;
    OVERLAPPED where = at_offset(LOCKED_OFFSET);
    UnlockFileEx(handle_, 0, 1, 0, &where);
    taken_ = false;
  }

  Take try_take() override {
    OVERLAPPED where = at_offset(LOCKED_OFFSET);
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
      taken_ = true;
      return Take::TAKEN;
    }
    // A lock held elsewhere is an ordinary answer, so BUSY leaves errno alone, while FAILED comes
    // with errno set.
    if (GetLastError() == ERROR_LOCK_VIOLATION) return Take::BUSY;
    errno = errno_of_last_error();
    return Take::FAILED;
  }

  bool record_holder(long process_id) override {
    char text[32];
    int length = snprintf(text, sizeof text, "%ld\r\n", process_id);
    OVERLAPPED where = at_offset(0);
    DWORD written = 0;
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = length;
    // The write goes first and the file is then cut to its length, so nothing of a longer old
    // record remains. Process id 1234 makes "1234\r\n", and the end of file is set to 6. A short
    // write counts as a failure.
    return WriteFile(handle_, text, static_cast<DWORD>(length), &written, &where) &&
           written == static_cast<DWORD>(length) &&
           SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end);
  }

  // The file was opened without FILE_SHARE_DELETE: while it is open,
  // nobody can remove or rename it, nor put another file at its name.
  bool still_at_its_name() override { return true; }

  long holder() override {
    char text[32];
    OVERLAPPED where = at_offset(0);
    DWORD got = 0;
    // One byte is kept back for the terminating zero that strtol needs. An empty file or a failed
    // read gives 0, the answer for no known holder.
    if (!ReadFile(handle_, text, sizeof text - 1, &got, &where) || got == 0) return 0;
    text[got] = '\0';
    char* end = nullptr;
    long process_id = strtol(text, &end, 10);
    // The number counts only when a line ending follows it, so a record cut short is not taken for
    // a shorter process id: "1234\r\n" gives 1234, but "12" gives 0.
    return end != text && (*end == '\r' || *end == '\n') && process_id > 0 ? process_id : 0;
  }

 private:
  HANDLE handle_;
  bool taken_ = false;
};

LockOpening outcome(LockOpening::Outcome what, int error = 0) {
  LockOpening opening;
  opening.outcome = what;
  opening.error = error;
  return opening;
}

// True when |handle|'s file belongs to this user: its owner is the
// process's user, or the owner the process gives the files it makes (the
// Administrators group, for an administrator). Where the system keeps no
// owners (FAT), every file counts as this user's.
bool owned_by_this_user(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  bool ours = owner == nullptr;
  HANDLE token = nullptr;
  if (!ours && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
      char buffer[256];
      DWORD size = 0;
      if (!GetTokenInformation(token, kind, buffer, sizeof buffer, &size)) continue;
      PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid
                                   : reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner;
      if (EqualSid(owner, sid)) ours = true;
    }
    CloseHandle(token);
  } else if (!ours) {
    ours = true;
  }
  // The owner pointer leads into this descriptor, so it is freed only after the comparisons.
  LocalFree(descriptor);
  return ours;
}

std::string joined(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  char last = directory.back();
  // No separator goes after a colon: "C:" and "x" give "C:x", which lies in the drive's current
  // directory, where "C:\x" would lie in its root.
  if (last == '\\' || last == '/' || last == ':') return directory + name;
  return directory + "\\" + name;
}

class WindowsLocks : public Locks {
 public:
  LockOpening open(Directory* directory, const char* name, bool make) override {
    std::string shown = directory->path();
    if (shown.empty()) return outcome(LockOpening::Outcome::FAILED, ENOENT);
    std::string path = joined(shown, name);
    for (int tries = 0; tries < 3; tries++) {
      DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return outcome(LockOpening::Outcome::LINK);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return outcome(LockOpening::Outcome::NOT_A_FILE);
      } else if (!make) {
        return outcome(LockOpening::Outcome::FAILED, errno_of_last_error());
      }
      // Without FILE_SHARE_DELETE nobody may delete or rename the file while
      // a run has it open. A missing one is made new, and only by this run
      // (CREATE_NEW); one that is there is opened as it is.
      bool missing = attributes == INVALID_FILE_ATTRIBUTES;
      HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  missing ? CREATE_NEW : OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        DWORD last = GetLastError();
        // Made or removed by someone else since it was looked at.
        if (last == ERROR_FILE_EXISTS || last == ERROR_ALREADY_EXISTS ||
            (!missing && last == ERROR_FILE_NOT_FOUND)) {
          continue;
        }
        int error = errno_of_last_error();
        if (error == EACCES || error == EROFS) {
          return outcome(LockOpening::Outcome::NO_NEW_FILE, error);
        }
        return outcome(LockOpening::Outcome::FAILED, error);
      }
      return judge_open(handle);
    }
    return outcome(LockOpening::Outcome::FAILED, EAGAIN);
  }

  // In the user's own temporary directory (GetTempPath: TMP, TEMP, or the
  // profile's AppData\Local\Temp), which other users may not enter.
  LockOpening user_directory(bool make, std::unique_ptr<Directory>* directory,
                             std::string* path) override {
    char temporary[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length > MAX_PATH) return outcome(LockOpening::Outcome::FAILED, ENOENT);
    *path = joined(temporary, "keldaran-locks");
    if (make && !CreateDirectoryA(path->c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return outcome(LockOpening::Outcome::FAILED, errno_of_last_error());
    }
    HANDLE handle =
        CreateFileA(path->c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return outcome(LockOpening::Outcome::FAILED, errno_of_last_error());
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(handle, &info);
    int error = known ? 0 : errno_of_last_error();
    bool ours = known && owned_by_this_user(handle);
    CloseHandle(handle);
    if (!known) return outcome(LockOpening::Outcome::FAILED, error);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      return outcome(LockOpening::Outcome::LINK);
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return outcome(LockOpening::Outcome::NOT_A_FILE);
    }
    if (!ours) return outcome(LockOpening::Outcome::OTHER_OWNER);
    *directory = make_file_system()->open_directory(path->c_str());
    if (!*directory) return outcome(LockOpening::Outcome::FAILED, errno);
    return outcome(LockOpening::Outcome::OPENED);
  }

  long process_id() override { return static_cast<long>(GetCurrentProcessId()); }

 private:
  // Judges what |handle| opened, and takes it when it passes.
  static LockOpening judge_open(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    LockOpening::Outcome judged = LockOpening::Outcome::OPENED;
    int error = 0;
    if (!GetFileInformationByHandle(handle, &info)) {
      judged = LockOpening::Outcome::FAILED;
      error = errno_of_last_error();
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      judged = LockOpening::Outcome::LINK;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      judged = LockOpening::Outcome::NOT_A_FILE;
    } else if (!owned_by_this_user(handle)) {
      judged = LockOpening::Outcome::OTHER_OWNER;
    } else if (info.nNumberOfLinks != 1) {
      judged = LockOpening::Outcome::OTHER_NAMES;
    }
    if (judged != LockOpening::Outcome::OPENED) {
      CloseHandle(handle);
      return outcome(judged, error);
    }
    LockOpening opening = outcome(LockOpening::Outcome::OPENED);
    opening.file = std::make_unique<WindowsRunLockFile>(handle);
    return opening;
  }
};

}  // namespace

Locks* machine_locks() {
  static WindowsLocks locks;
  return &locks;
}

Locks* FileSystem::locks() { return machine_locks(); }
