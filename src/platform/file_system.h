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

// How a file system call failed: the system's reason, in errno, means
// either that this file system cannot do the step at all (so that the
// caller takes another way, or has nothing to do), or that it tried and
// failed.
//
// True for the reasons that mean "cannot": no such call (ENOSYS), not on
// this file system or this kind of file (EINVAL, ENOTSUP, EOPNOTSUPP), or
// a file system mounted read-only for a step that only makes things durable
// (EROFS).
bool file_system_cannot(int error);

// A file opened through a Directory below, or a scratch file, or a device,
// or a standard stream: the primitives the outputs and the commit record
// are written over. Each call returns false on failure, errno set.
class PlainFile {
 public:
  virtual ~PlainFile() = default;
  // Reads up to |size| bytes at |offset| into |buffer|; |*got| is 0 at the
  // end of the file.
  virtual bool read_at(uint64_t offset, char* buffer, size_t size, size_t* got) = 0;
  // Writes all |size| bytes at |offset|.
  virtual bool write_at(uint64_t offset, const char* data, size_t size) = 0;
  // Writes all |size| bytes at the file's own position (the end of what was
  // written so far, or wherever a device or a stream is). Retries short
  // writes and interruptions; a zero-byte write does nothing and succeeds.
  virtual bool write(const char* data, size_t size) {
    (void)data;
    (void)size;
    errno = ENOSYS;
    return false;
  }
  virtual bool truncate(uint64_t size) = 0;
  // Makes the file's bytes durable. Fails with a "cannot" reason
  // (file_system_cannot()) on a terminal, a pipe or a device that has
  // nothing to sync.
  virtual bool sync() = 0;
  // Starts writing the file's bytes out without waiting for them, so that
  // the syncs of several files overlap. Only a head start: sync() reports.
  virtual void start_sync() {}
  virtual bool identity(FileIdentity* identity) const = 0;
  // Gives this file (new, written by this run, not yet named over |old|)
  // what makes |old| the file it is beyond its bytes: owner and group,
  // mode, access control lists and extended attributes, file attributes and
  // flags. Fails with EPERM when any of it cannot be given exactly, or when
  // |old| has a flag that would stop the new file from being renamed or
  // written (immutable, append-only): then the old file must be rewritten
  // in place instead. With no |old|: gives it what a file newly made here
  // gets (the mode the umask leaves).
  virtual bool take_on(PlainFile* old) {
    (void)old;
    errno = ENOSYS;
    return false;
  }
  // Marks the file as a live run's temporary for the life of this object,
  // so that a later run's sweep leaves it alone (remove_stale_temporaries()).
  // Nothing where the open file itself keeps others out.
  virtual bool hold_as_live_temporary() { return true; }
};

// What a name in a directory holds, as found without following a link.
struct EntryFacts {
  enum Kind { NONE, REGULAR, DIRECTORY, LINK, DEVICE_OR_PIPE, OTHER };
  Kind kind = NONE;
  FileIdentity identity;
  // The number of names the file has (hard links).
  uint64_t link_count = 0;
  // The name cannot be renamed over by this run although the file may be
  // written: a mount point, a sticky directory where neither the file nor
  // the directory is this user's, a file that may be written but not
  // deleted.
  bool name_is_fixed = false;
};

// A directory opened once: every step names an entry in it, so the
// directory renamed or a link swapped in behind the run cannot redirect it.
// Links at the names are never followed. These are the primitives that the
// placement of a bulletin, its output and the commit record are written
// over; each call returns false (or null) on failure, errno set, and a
// "cannot" reason (file_system_cannot()) where this file system has no such
// step.
class Directory {
 public:
  virtual ~Directory() = default;
  virtual FileIdentity identity() const = 0;
  // The directory as an absolute path, for the commit record; empty when
  // the system cannot tell it.
  virtual std::string path() const { return std::string(); }
  // The identity of the entry |name|; ENOENT when there is none.
  virtual bool entry(const char* name, FileIdentity* identity) = 0;
  // What |name| holds; kind NONE (and true) when there is nothing there.
  virtual bool facts(const char* name, EntryFacts* facts) {
    (void)name;
    *facts = EntryFacts();
    errno = ENOSYS;
    return false;
  }
  // A new regular file |name| (none may stand there yet), open to read and
  // write, for this user alone.
  virtual std::unique_ptr<PlainFile> create_file(const char* name) = 0;
  // A new regular file with no name yet, open to read and write, for this
  // user alone, that vanishes if the run ends before it is named. A "cannot"
  // reason where the file system has none.
  virtual std::unique_ptr<PlainFile> create_unnamed() {
    errno = ENOSYS;
    return nullptr;
  }
  // Gives |file| (from create_unnamed() of this directory) the new name
  // |name|; EEXIST when that is taken.
  virtual bool name_unnamed(PlainFile* file, const char* name) {
    (void)file;
    (void)name;
    errno = ENOSYS;
    return false;
  }
  // The regular file |name|, open for reading, and writing when |writable|.
  virtual std::unique_ptr<PlainFile> open_file(const char* name, bool writable) = 0;
  // The regular file |name| open for writing, and for reading too where this
  // user may (|*readable| says which), for a rewrite in place. Never opens
  // a link, and refuses (EPERM) a file of the kernel's own.
  virtual std::unique_ptr<PlainFile> open_for_rewrite(const char* name, bool* readable) {
    (void)name;
    *readable = false;
    errno = ENOSYS;
    return nullptr;
  }
  // A device or a pipe |name| opened for writing, without waiting for a
  // reader (a pipe nobody reads fails at once); only while it is still the
  // file |identity| (else EAGAIN).
  virtual std::unique_ptr<PlainFile> open_device(const char* name, const FileIdentity& identity) {
    (void)name;
    (void)identity;
    errno = ENOSYS;
    return nullptr;
  }
  // Swaps the files named |a| and |b| in one step. A "cannot" reason where
  // the system has no such step; ENOENT when either is missing.
  virtual bool exchange(const char* a, const char* b) {
    (void)a;
    (void)b;
    errno = ENOSYS;
    return false;
  }
  // Renames |from| to |to| only while nothing stands at |to| (else EEXIST),
  // in one step. A "cannot" reason where the system cannot promise that.
  virtual bool rename_new(const char* from, const char* to) {
    (void)from;
    (void)to;
    errno = ENOSYS;
    return false;
  }
  // Renames |from| over |to| in one step.
  virtual bool replace(const char* from, const char* to) = 0;
  // Puts |from| in place of the file at |to|, which keeps the new name
  // |backup| (none may stand there yet): in one step where the system has
  // one, else |to| is given the second name first. False with nothing
  // changed on failure.
  virtual bool replace_keeping_old(const char* from, const char* to, const char* backup) {
    (void)from;
    (void)to;
    (void)backup;
    errno = ENOSYS;
    return false;
  }
  // Removes |name| only while it is still the file |identity|; true when
  // the name is gone already.
  virtual bool remove_if_same(const char* name, const FileIdentity& identity) = 0;
  // Makes the directory's entries durable. A "cannot" reason where the file
  // system cannot sync a directory, which then has nothing to sync.
  virtual bool sync() = 0;
  // Registers |name| in this directory with the run's registry of
  // temporaries (replace/temporary_files.h), so that a fatal signal removes
  // it; returns its slot or -1. The caller holds the signals back.
  virtual int add_pending(const char* name) {
    (void)name;
    return -1;
  }
  // Removes the leftovers of killed runs among |base|'s temporaries here.
  virtual void sweep_temporaries_of(const char* base) { (void)base; }
  // The prefix of |base|'s temporary names here, cut so that they still
  // fit where |base| fits.
  virtual std::string temporary_prefix_for(const char* base);
};

// Where a bulletin path leads, found by FileSystem::resolve_output(): the
// directory and name of the file to place (links followed by the rule for
// links), what stands there, and whether it is the run's own standard
// output or error, which is then |stream|, open for writing. Where the walk
// must open a device or a pipe to tell what it is (Windows, where opening a
// pipe takes one of its instances), that one comes as |stream| too.
struct ResolvedOutput {
  std::unique_ptr<Directory> directory;
  std::string name;
  EntryFacts facts;
  std::unique_ptr<PlainFile> stream;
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
  // Walks the bulletin path |path| to the directory of its last name, one
  // name at a time, following a link (among the directory parts or as the
  // last name) only where the rule for links allows; refuses a directory,
  // a kernel file (other than the run's standard output or error) and a
  // path that ends in a directory. ENOSYS where this system has no walk of
  // its own.
  virtual bool resolve_output(const char* path, ResolvedOutput* resolved) {
    (void)path;
    (void)resolved;
    errno = ENOSYS;
    return false;
  }
  // A scratch file with no name, in TMPDIR (or the system's temporary
  // directory), that vanishes when closed however the run ends.
  virtual std::unique_ptr<PlainFile> open_scratch() {
    errno = ENOSYS;
    return nullptr;
  }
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
