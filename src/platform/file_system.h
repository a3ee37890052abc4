// The file system as the run sees it. The POSIX and Windows forms live in
// file_system_posix.cc and file_system_windows.cc; tests put a fake in its
// place to refuse an open or fail a write.
#ifndef KELDARAN_PLATFORM_FILE_SYSTEM_H_
#define KELDARAN_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>

// A file open for reading raw bytes. Destroying it closes it.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to |size| bytes into |buffer|. Returns the number read, 0 at the
  // end of the file, or -1 on a read error.
  virtual long read(void* buffer, size_t size) = 0;
};

// Where one bulletin goes. For a regular file (or a path that does not exist
// yet) the bytes go into a temporary file beside it, which commit() renames
// over the path; until then the old bulletin is untouched. Any other kind of
// path (a device, a pipe) is written directly.
// Destroying an output that was not committed removes its temporary file.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all |size| bytes. False on failure.
  virtual bool write(const char* data, size_t size) = 0;
  // Flushes to the disk and closes. False on failure; the output must then
  // be discarded.
  virtual bool close() = 0;
  // After a successful close(): puts the new bulletin in place of the old,
  // keeping the old file's permission bits. False on failure.
  virtual bool commit() = 0;
  // Removes the temporary file, if any. Safe to call more than once.
  virtual void discard() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens |path| for reading, shared with nothing denied so that the board's
  // other programs go on reading and writing it. Null on failure.
  virtual std::unique_ptr<InputFile> open_input(const char* path) = 0;
  // Prepares |path| to receive a new bulletin. Null when the path cannot be
  // written: a missing or read-only directory, a directory, a read-only file.
  virtual std::unique_ptr<OutputFile> create_output(const char* path) = 0;
  // Looks in the current directory for a file whose name equals |name|
  // without regard to case, and copies its name into |found| (|size| bytes).
  // False when there is none.
  virtual bool find_name_ignoring_case(const char* name, char* found, size_t size) = 0;
  // True when both paths name one existing file (same device and inode),
  // however each is spelled.
  virtual bool same_file(const char* a, const char* b) = 0;
};

// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> make_file_system();

// Removes every temporary bulletin file still waiting to be committed. Safe
// to call from a signal handler.
void remove_pending_temporary_files();

#endif  // KELDARAN_PLATFORM_FILE_SYSTEM_H_
