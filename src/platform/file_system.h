// The file system as the run sees it: primitives only (a directory opened
// once and the steps on its names, a file's reads, writes and syncs, the
// walk of a bulletin path, the signal hold, the locks). How a bulletin is
// placed and put in place is written once over them, in src/replace/; the
// registry and the sweep of the temporaries, which the directories' steps
// stand on, are written once beside them (temporary_files.h). The
// POSIX and Windows forms live in file_system_posix.cc and
// file_system_windows.cc; tests put one in memory in their place
// (testing/memory_file_system.h), which can fail any call and lose what was
// not synced.
//
// Every call that fails leaves the system's reason in errno.
#ifndef KELDARAN_PLATFORM_FILE_SYSTEM_H_
#define KELDARAN_PLATFORM_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Goes back to the first byte, so that the file can be read again. False
  // where it cannot (a pipe, a terminal), errno set.
  virtual bool rewind() {
    errno = ESPIPE;
    return false;
  }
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

// Who may have written an open file, as the run judges its own state (its
// commit record, a copy of old bytes) before it acts on what it finds: a
// file another user could have left or changed at that name is not its.
struct FileStanding {
  bool regular = false;
  // The run's own user owns it.
  bool own = false;
  // The owner, for a message; -1 where the system names owners otherwise.
  long owner = -1;
  // The permission bits (0600 where the system keeps none).
  unsigned mode = 0;
  uint64_t link_count = 0;
  uint64_t size = 0;
  // A regular file of the run's user, for it alone, with no other name.
  bool is_private() const { return regular && own && mode == 0600 && link_count == 1; }
};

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
  virtual bool write(const char* data, size_t size) = 0;
  virtual bool truncate(uint64_t size) = 0;
  // Makes the file's bytes durable. Fails with a "cannot" reason
  // (file_system_cannot()) on a terminal, a pipe or a device that has
  // nothing to sync.
  virtual bool sync() = 0;
  // Starts writing the file's bytes out without waiting for them, so that
  // the syncs of several files overlap. Only a head start: sync() reports.
  virtual void start_sync() {}
  virtual bool identity(FileIdentity* identity) const = 0;
  // What the open file is, found on the file itself and not on its name.
  virtual bool standing(FileStanding* standing) const = 0;
  // Gives this file (new, written by this run, not yet named over |old|)
  // what makes |old| the file it is beyond its bytes: owner and group,
  // mode, access control lists and extended attributes, file attributes and
  // flags. Fails with EPERM when any of it cannot be given exactly, or when
  // |old| has a flag that would stop the new file from being renamed or
  // written (immutable, append-only): then the old file must be rewritten
  // in place instead. With no |old|: gives it what a file newly made here
  // gets (the mode the umask leaves).
  virtual bool take_on(PlainFile* old) = 0;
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
  // An identity that outlasts the machine's numbering of its disks: the
  // directory's inode and the file system's own id (which stays when a disk
  // comes back under another device number), for a record that a later
  // run reads. The plain identity where the system has no such id.
  virtual FileIdentity lasting_identity() const { return identity(); }
  // The directory as an absolute path, for the commit record; empty when
  // the system cannot tell it.
  virtual std::string path() const { return std::string(); }
  // A second handle of this directory, for another owner; null where this
  // file system has none (the caller then opens the directory anew).
  virtual std::unique_ptr<Directory> duplicate() const { return nullptr; }
  // The identity of the entry |name|; ENOENT when there is none.
  virtual bool entry(const char* name, FileIdentity* identity) = 0;
  // What |name| holds; kind NONE (and true) when there is nothing there.
  virtual bool facts(const char* name, EntryFacts* facts) = 0;
  // What kind of entry |name| is, as facts() tells it, for a caller that
  // needs nothing more (which may take fewer steps).
  virtual bool kind(const char* name, EntryFacts::Kind* kind) {
    EntryFacts found;
    if (!facts(name, &found)) return false;
    *kind = found.kind;
    return true;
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
  virtual std::unique_ptr<PlainFile> open_for_rewrite(const char* name, bool* readable) = 0;
  // A device or a pipe |name| opened for writing, without waiting for a
  // reader (a pipe nobody reads fails at once); only while it is still the
  // file |identity| (else EAGAIN).
  virtual std::unique_ptr<PlainFile> open_device(const char* name,
                                                 const FileIdentity& identity) = 0;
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
  // False, with errno EBUSY, while another program holds the file |name|
  // open so that it cannot be replaced or renamed (Windows: open without
  // sharing its deletion); true when it can be, when there is none, and
  // where the system has no such holding.
  virtual bool free_to_replace(const char* name) {
    (void)name;
    return true;
  }
  // Puts |from| in place of the file at |to|, which keeps the new name
  // |backup| (none may stand there yet): in one step where the system has
  // one, else |to| is given the second name first. False with nothing
  // changed on failure.
  virtual bool replace_keeping_old(const char* from, const char* to, const char* backup) = 0;
  // Removes |name| only while it is still the file |identity|; true when
  // the name is gone already.
  virtual bool remove_if_same(const char* name, const FileIdentity& identity) = 0;
  // Makes the directory's entries durable. A "cannot" reason where the file
  // system cannot sync a directory, which then has nothing to sync; EBADF
  // where the system syncs only what is open for writing, which a directory
  // never is; the open's own reason (EACCES) where the directory may be
  // searched but not opened to be synced.
  virtual bool sync() = 0;
  // Registers |name| in this directory with the run's registry of
  // temporaries (temporary_files.h), so that a fatal signal removes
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

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens |path| for reading, shared with nothing denied so that the board's
  // other programs go on reading and writing it. Null on failure; a
  // directory is refused (EISDIR).
  virtual std::unique_ptr<InputFile> open_input(const char* path) = 0;
  // Looks in the directory of |path| (the current one for a bare name) for
  // a file whose name equals |path|'s last part without regard to case, and
  // copies |path| with that name as its last part into |found| (|size|
  // bytes). Of several spellings it takes the same one every time. False
  // when there is none.
  virtual bool find_name_ignoring_case(const char* path, char* found, size_t size) = 0;
  // Holds back the signals that would end the run until release_signals()
  // (on POSIX systems every signal that can be blocked but those of a broken
  // program, SEGV, BUS, FPE and ILL; on Windows the console control
  // handler), so that the commit of the set of bulletins is never cut in
  // two. It is the file system's, so that a test's file system sees where
  // the hold begins and ends. Calls do not nest: each hold is released
  // before the next is taken (the POSIX form keeps one saved signal mask).
  // The FatalSignalHolds (signal_hold.h) of the outputs' own steps nest
  // inside it.
  virtual void hold_signals() = 0;
  virtual void release_signals() = 0;
  // Waits |milliseconds|.
  virtual void pause(int milliseconds) = 0;
  // Walks the bulletin path |path| to the directory of its last name, one
  // name at a time, following a link (among the directory parts or as the
  // last name) only where the rule for links allows; refuses a directory,
  // a kernel file (other than the run's standard output or error) and a
  // path that ends in a directory.
  virtual bool resolve_output(const char* path, ResolvedOutput* resolved) = 0;
  // resolve_output() of |path| from the walk to the directory of its last
  // name made already: |directory| (which it takes) is what
  // open_directory_of() gave for |path|, and |name| the name it gave. By
  // default |path| is walked anew.
  virtual bool resolve_output_in(std::unique_ptr<Directory> directory, const std::string& name,
                                 const char* path, ResolvedOutput* resolved) {
    (void)directory;
    (void)name;
    return resolve_output(path, resolved);
  }
  // The link that the last walk of a bulletin path (resolve_output(),
  // open_directory_of()) did not follow under the rule for links, as a
  // path; empty when that walk refused none.
  virtual std::string refused_link() const { return std::string(); }
  // The system's directories for temporary files, in the order it prefers
  // them (on POSIX systems TMPDIR when it names an absolute path, then /tmp;
  // on Windows the one the system gives). Which one a run takes is decided
  // above (open_scratch_for(), replace/bulletin_output.h).
  virtual std::vector<std::string> temporary_directories() = 0;
  // A scratch file with no name in the directory |directory|, open to read
  // and write, for this user alone, that vanishes when closed however the
  // run ends.
  virtual std::unique_ptr<PlainFile> open_scratch(const char* directory) = 0;
  // Opens the directory |path|.
  virtual std::unique_ptr<Directory> open_directory(const char* path) = 0;
  // Opens the directory that holds the last name of the bulletin path
  // |path|, walked as resolve_output() walks it: a link among the
  // directory parts is followed only where the rule for links allows. The
  // last name (empty when |path| ends in a separator) goes in |*name|; the
  // name itself is not looked at. Null, errno set, when the walk is refused
  // or fails. By default the directory part as written, opened with
  // open_directory().
  virtual std::unique_ptr<Directory> open_directory_of(const char* path, std::string* name);
  // The lock files that keep runs apart (lock.h); the machine's own unless
  // a test puts others in.
  virtual Locks* locks();
};

// |name| in |directory|, for a message or a path to open: a "/" between
// them unless |directory| is empty or ends in a separator already.
std::string joined_path(const std::string& directory, const char* name);

// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> make_file_system();

// Standard input as an input file of its own, read as raw bytes; destroying
// it leaves standard input open. Null, with errno set, when there is none.
std::unique_ptr<InputFile> open_standard_input();

// Makes |path| the process's current directory. False, errno set, when it
// cannot be entered.
bool change_directory(const char* path);

// Removes every temporary bulletin file of the run that still has a name.
// Safe to call from a signal handler.
void remove_pending_temporary_files();

// Set once every bulletin of the run is in place, so that a signal that
// waited for the commit can say so. Safe to read from a signal handler.
void note_bulletins_replaced();
bool bulletins_were_replaced();

#endif  // KELDARAN_PLATFORM_FILE_SYSTEM_H_
