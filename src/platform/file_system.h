// The file system as the run sees it. The POSIX and Windows forms live in
// file_system_posix.cc and file_system_windows.cc; tests put a fake in its
// place (testing/memory_file_system.h) to refuse an open or fail any later step.
//
// Every call that fails leaves the system's reason in errno.
#ifndef KELDARAN_PLATFORM_FILE_SYSTEM_H_
#define KELDARAN_PLATFORM_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Locks;

// What makes a file itself, whatever it is called: its device and inode (on
// Windows its volume and file index). Two paths, or two open files, are the
// same file exactly when their identities are equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file open for reading raw bytes. Destroying it closes it.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to |size| bytes into |buffer|. Returns the number read, 0 at the
  // end of the file, or -1 on a read error.
  virtual long read(void* buffer, size_t size) = 0;
  // The identity of the open file itself, whatever its path names now.
  virtual FileIdentity identity() const = 0;
};

// A file opened by a Directory below, for the commit record and the copies
// of old bulletins that wait beside it. Each call returns false on failure.
class PlainFile {
 public:
  virtual ~PlainFile() = default;
  // Reads up to |size| bytes at |offset| into |buffer|; |*got| is 0 at the
  // end of the file.
  virtual bool read_at(uint64_t offset, char* buffer, size_t size, size_t* got) = 0;
  // Writes all |size| bytes at |offset|.
  virtual bool write_at(uint64_t offset, const char* data, size_t size) = 0;
  virtual bool truncate(uint64_t size) = 0;
  // Makes the file's bytes durable.
  virtual bool sync() = 0;
  virtual bool identity(FileIdentity* identity) const = 0;
};

// A directory opened once: every step names an entry in it, so the
// directory renamed or a link swapped in behind the run cannot redirect it.
// Links at the names are never followed. Each call returns false on failure.
class Directory {
 public:
  virtual ~Directory() = default;
  virtual FileIdentity identity() const = 0;
  // The identity of the entry |name|; ENOENT when there is none.
  virtual bool entry(const char* name, FileIdentity* identity) = 0;
  // A new regular file |name| (none may stand there yet), open to read and
  // write, for this user alone.
  virtual std::unique_ptr<PlainFile> create_file(const char* name) = 0;
  // The regular file |name|, open for reading, and writing when |writable|.
  virtual std::unique_ptr<PlainFile> open_file(const char* name, bool writable) = 0;
  // Renames |from| over |to| in one step.
  virtual bool replace(const char* from, const char* to) = 0;
  // Removes |name| only while it is still the file |identity|; true when
  // the name is gone already.
  virtual bool remove_if_same(const char* name, const FileIdentity& identity) = 0;
  // Makes the directory's entries durable. True also where the file system
  // cannot sync a directory, which then has nothing to sync.
  virtual bool sync() = 0;
};

// What committing one bulletin does to its directory, in the words of the
// commit record: enough for a later run to put the old bulletin back when
// this run stops half-way, or to let it go when the run had finished.
struct CommitStep {
  enum Kind {
    // Commit changes nothing a record need keep (a device, a pipe).
    UNRECORDED,
    // The new file takes the bulletin's name: by an exchange that leaves the
    // old file under |temporary|, or by a rename over it, the old file
    // keeping a second name, |backup|, until settled. With no old file, the
    // new one is renamed to the name.
    REPLACED,
    // The new bytes are written over the old file's; a copy of the old bytes
    // waits, synced, in |kept| beside the record. Without |undoable| no copy
    // could be read and the old bytes cannot be put back.
    REWRITTEN_IN_PLACE,
  };
  Kind kind = UNRECORDED;
  // The bulletin's directory as an absolute path, and its identity.
  std::string directory;
  FileIdentity directory_identity;
  std::string name;
  std::string temporary;
  std::string backup;
  std::string kept;
  bool has_old = false;
  FileIdentity old_identity;
  FileIdentity new_identity;
  bool undoable = true;

  // A bulletin rewritten in place in |directory|, its old bytes copied into
  // |kept| (named |kept_name| beside the record), or none when |kept| is
  // null.
  static CommitStep rewritten_in_place(std::string directory, const FileIdentity& directory_id,
                                       std::string name, const FileIdentity& old_id,
                                       const char* kept_name, const PlainFile* kept) {
    CommitStep step;
    step.kind = REWRITTEN_IN_PLACE;
    step.directory = std::move(directory);
    step.directory_identity = directory_id;
    step.name = std::move(name);
    step.has_old = true;
    step.old_identity = old_id;
    step.undoable = kept != nullptr;
    if (kept != nullptr) {
      step.kept = kept_name;
      kept->identity(&step.new_identity);
    }
    return step;
  }
};

// Where one bulletin goes, and the steps that put it there:
//
//   write ... close   the new bulletin is written and made durable aside;
//                     the old one is untouched;
//   commit            the new bulletin takes the old one's place;
//   undo              (after commit) the old one is put back;
//   settle            (after every commit of the run) the old one is let go.
//
// A regular file is normally replaced whole: the new bulletin goes into a
// temporary file in the bulletin's directory, made with the old file's
// owner, group, mode, access control lists and extended attributes, and
// commit swaps it into place in one step. Where such a swap could not keep
// what the old file is (it has other names, its owner cannot be given, its
// directory takes no new files, it is a mount point, ...), the finished
// bulletin is written over the old file's bytes at commit instead
// (rewritten_in_place()), and the old bytes are kept for undo until settle.
// A device or a pipe is written directly, and commit does nothing.
//
// Destroying an output that was not settled throws its new bulletin away;
// one committed and not settled stays committed.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all |size| bytes. False on failure; the output must then be
  // discarded.
  virtual bool write(const char* data, size_t size) = 0;
  // Starts writing the new bulletin out to the disk without waiting for it,
  // so that the syncs of several bulletins overlap; close() then waits.
  // Outputs with nothing to start do nothing.
  virtual void start_sync() {}
  // Flushes the new bulletin to the disk and ends the writing. False on
  // failure; the output must then be discarded.
  virtual bool close() = 0;
  // After a successful close(), before the commit: readies every name the
  // commit will use, and tells in |*step| what the commit will do. A
  // bulletin rewritten in place first copies its old bytes into the new
  // file |kept_name| of |kept_in| and syncs it; undo() puts them back from
  // there. False on failure, with nothing committed.
  virtual bool prepare(Directory* kept_in, const char* kept_name, CommitStep* step) {
    (void)kept_in;
    (void)kept_name;
    *step = CommitStep();
    return true;
  }
  // After a successful close(): puts the new bulletin in place. Checks once
  // more, on what it actually displaces, that it is none of the run's input
  // files, and puts that back and fails if it is. False on failure, with
  // nothing changed.
  virtual bool commit() = 0;
  // After a successful commit(): puts the old bulletin back (or removes the
  // new one where there was none). False when that cannot be done.
  virtual bool undo() = 0;
  // After a successful commit(): makes the change to the directory entry
  // durable. True when there is nothing to sync. The run calls it once for
  // each directory().
  virtual bool sync_directory() = 0;
  // The directory whose entries commit() changes; a zero identity when
  // commit() changes none (a rewrite in place, a device).
  virtual FileIdentity directory() const = 0;
  // After every commit of the run: lets go of the old bulletin.
  virtual void settle() = 0;
  // Throws away a new bulletin that was not committed. Safe to call more
  // than once.
  virtual void discard() = 0;
  // True when commit() writes over the old file's bytes rather than putting
  // a new file in its place.
  virtual bool rewritten_in_place() const = 0;
  // False when undo() cannot put the old bulletin back (a bulletin
  // rewritten in place that may be written but not read).
  virtual bool can_undo() const { return true; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens |path| for reading, shared with nothing denied so that the board's
  // other programs go on reading and writing it. Null on failure; a
  // directory is refused (EISDIR).
  virtual std::unique_ptr<InputFile> open_input(const char* path) = 0;
  // Prepares |path| to receive a new bulletin. Null when the path cannot
  // take one: a missing or read-only directory, a directory, a file that may
  // not be written, a link that may not be followed. A path that names one
  // of the |input_count| files of |inputs| is refused with EEXIST.
  virtual std::unique_ptr<OutputFile> create_output(const char* path, const FileIdentity* inputs,
                                                    int input_count) = 0;
  // Looks in the current directory for a file whose name equals |name|
  // without regard to case, and copies its name into |found| (|size| bytes).
  // False when there is none.
  virtual bool find_name_ignoring_case(const char* name, char* found, size_t size) = 0;
  // Holds back the signals that would end the run until release_signals(),
  // so that a commit is never cut in two. Calls do not nest.
  virtual void hold_signals() = 0;
  virtual void release_signals() = 0;
  // Waits |milliseconds|.
  virtual void pause(int milliseconds) = 0;
  // Opens the directory |path|. ENOSYS where this system keeps no commit
  // record.
  virtual std::unique_ptr<Directory> open_directory(const char* path) {
    (void)path;
    errno = ENOSYS;
    return nullptr;
  }
  // The lock files that keep runs apart (lock.h); the machine's own unless
  // a test puts others in.
  virtual Locks* locks();
};

// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> make_file_system();

// Standard input as an input file of its own, read as raw bytes; destroying
// it leaves standard input open. Null, with errno set, when there is none.
std::unique_ptr<InputFile> open_standard_input();

// Removes every temporary bulletin file of the run that still has a name.
// Safe to call from a signal handler.
void remove_pending_temporary_files();

// Set once every bulletin of the run is in place, so that a signal that
// waited for the commit can say so. Safe to read from a signal handler.
void note_bulletins_replaced();
bool bulletins_were_replaced();

#endif  // KELDARAN_PLATFORM_FILE_SYSTEM_H_
