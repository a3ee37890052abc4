// A file system held in memory, for tests and fuzzers. It fakes the
// primitives of platform/file_system.h, never the transaction built over
// them, so that the real placement, outputs and commit record are what a
// test drives.
//
// The model is a disk of inodes (regular files, devices) named by
// directories. Each inode has its bytes and the bytes last synced; each
// directory has its entries and the entries as last synced. crash() stops
// the machine as a power cut would, after the fault-injection environment
// of a well-known key-value store: every directory falls back to its synced
// entries and every file to its synced bytes, and a file no name holds any
// more (an unnamed temporary, a file whose name was never synced) is gone.
//
// Every primitive call is counted and logged, and any of them can be made
// to fail: by kind and path (faults), or from the Nth call on
// (stop_before_call, "the machine stops before call N"). A directory can
// also be told that its file system cannot exchange, has no unnamed files
// or cannot sync a directory, so that each way of placing a bulletin can be
// chosen.
#ifndef KELDARAN_TESTING_MEMORY_FILE_SYSTEM_H_
#define KELDARAN_TESTING_MEMORY_FILE_SYSTEM_H_

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/lock.h"

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // -- The disk, as a test sets it up and looks at it ----------------------
  // Paths are "DIRECTORY/NAME", or a bare name in ".". Directories exist
  // wherever a path names one.

  // A regular file at |path| holding |bytes|, durable, name and all; any
  // file there before loses that name.
  void put(const std::string& path, const std::string& bytes);
  // Gives the file at |path| the second name |new_path|, durable. False when
  // there is no file at |path|.
  bool link(const std::string& path, const std::string& new_path);
  // A device at |path|; what is written to it is device_output(path).
  void put_device(const std::string& path);
  // Makes the file at |path| one that this user may write but not read.
  void make_write_only(const std::string& path);
  // Gives the file at |path| the owner |owner| (another user's number, or 0
  // for the run's own) and the mode |mode|.
  void set_owner(const std::string& path, long owner, unsigned mode);

  bool exists(const std::string& path) const;
  // The bytes the file at |path| holds now (empty when there is none).
  std::string bytes(const std::string& path) const;
  // Every regular file by path, with its bytes as they stand now.
  std::map<std::string, std::string> files() const;
  // The names in |directory|, sorted.
  std::vector<std::string> names(const std::string& directory) const;
  // What has been written to the device at |path|.
  std::string device_output(const std::string& path) const;
  // The identity of the file at |path| (zero when there is none).
  FileIdentity identity_at(const std::string& path) const;
  // The identity of the directory |path|: the same for the same path.
  static FileIdentity identity_of(const std::string& directory);

  // The power goes: what was not synced is lost (see the top of this file).
  // The machine then runs again: stop_before_call, the faults and the call
  // count start afresh, and files and directories opened before the crash
  // fail every call (EIO). A disk may also have written out some of what
  // was not synced: all of the names, and lost only unsynced bytes (a file
  // renamed into place before its bytes were synced comes back short), or
  // all of the bytes, and lost only unsynced names.
  enum class Lost { EVERYTHING_UNSYNCED, UNSYNCED_BYTES, UNSYNCED_NAMES };
  void crash(Lost lost = Lost::EVERYTHING_UNSYNCED);
  // The run is killed outright: everything it did stays, synced or not,
  // but what it held goes with it (its unnamed files, its open files, which
  // fail every call from now on). The rest as for crash().
  void kill();

  // -- Faults -------------------------------------------------------------
  // One primitive that fails: |call| is its name ("exchange", "write_at",
  // "sync", "sync_directory", ...; several with spaces between them; empty
  // for any), |path| the name it acts on, joined to its directory
  // ("a/D.ANS", or "D.ANS" in "."; "a/(unnamed)" for a file of "a" not
  // named yet, "TMPDIR/(scratch)" for a scratch file in "TMPDIR"; for a
  // directory's own calls, open_scratch's among them, the directory; empty
  // for any). Calls with two names match on either. The first |skip| matching calls go through; the
  // next |times| fail (every later one when negative) with |error|.
  struct Fault {
    std::string call;
    std::string path;
    int skip = 0;
    int times = -1;
    int error = EIO;
    int seen = 0;
  };
  std::vector<Fault> faults;
  void fail(const std::string& call, const std::string& path, int error = EIO, int skip = 0,
            int times = -1);
  // The first step that would put a new bulletin at |path| fails (EXDEV):
  // the exchange, the rename, or the first write over its bytes.
  void fail_commit(const std::string& path);
  // The step that would put the old bulletin back at |path|, after one
  // commit step went through, fails (EIO).
  void fail_undo(const std::string& path);
  // The number of primitive calls so far.
  long calls = 0;
  // When positive: call number N, and every call after it, fails (EIO), as
  // if the machine had stopped just before it.
  long stop_before_call = 0;
  // Every primitive call in order, "N call path" (one made to fail ends in
  // " failed"), and "hold" and "release" where the run holds the signals
  // back and lets them go.
  std::vector<std::string> call_log;
  // Directories whose file system cannot exchange two names, has no
  // unnamed files, or cannot sync a directory (its entries are then durable
  // as soon as they change).
  std::set<std::string> cannot_exchange, no_unnamed_files, cannot_sync_directory;
  // What temporary_directories() gives; open_scratch() makes its files in
  // any directory, unless a fault says otherwise ("open_scratch" with the
  // directory as path).
  std::vector<std::string> system_temporary_directories = {"TMPDIR", "tmp"};
  // Paths whose names this run may not rename over, though it may write
  // the file (a mount point, another user's file in a sticky directory).
  std::set<std::string> fixed_names;

  // -- The run's other steps -----------------------------------------------
  // In the order they happen: "read PATH" (an input opened), "write PATH"
  // (a bulletin path walked), "hold", "release" and "pause".
  std::vector<std::string> log;
  // Paths whose opens (as an input, or as a bulletin) fail.
  std::set<std::string> refused;
  // Input paths whose reads fail at or past the given offset.
  std::map<std::string, size_t> failing_reads;
  // Total bytes that writes may put into files before they fail (ENOSPC).
  size_t write_capacity = static_cast<size_t>(-1);
  // Bulletin directories ("." for bare names) whose lock another run, of
  // process BUSY_LOCK_HOLDER, holds; each pause() lets one more try fail
  // before the lock comes free, or never while negative.
  std::map<std::string, int> busy_locks;
  // Files that another program holds open so that they cannot be replaced
  // (free_to_replace() fails with EBUSY); each pause() lets one more look
  // fail before the file comes free, or never while negative.
  std::map<std::string, int> files_in_use;
  static constexpr long BUSY_LOCK_HOLDER = 4242;
  // Bulletin directories whose lock file is refused, and why.
  std::map<std::string, LockOpening::Outcome> refused_locks;
  // Directories whose lock file is replaced behind the run: each of the
  // first N looks, after a lock there is taken, finds another file at its
  // name.
  std::map<std::string, int> moved_locks;
  // The lock files opened, by directory and name; the user's own lock
  // directory is USER_LOCK_DIRECTORY.
  std::vector<std::string> lock_files;
  static constexpr const char* USER_LOCK_DIRECTORY = "/user-locks";
  // True between hold_signals() and release_signals().
  bool signals_held = false;

  // -- FileSystem ----------------------------------------------------------
  std::unique_ptr<InputFile> open_input(const char* path) override;
  bool find_name_ignoring_case(const char* path, char* found, size_t size) override;
  void hold_signals() override;
  void release_signals() override;
  void pause(int milliseconds) override;
  bool resolve_output(const char* path, ResolvedOutput* resolved) override;
  std::vector<std::string> temporary_directories() override;
  std::unique_ptr<PlainFile> open_scratch(const char* directory) override;
  std::unique_ptr<Directory> open_directory(const char* path) override;
  Locks* locks() override;

  // What crash() and kill() share: the machine runs again afresh.
  void restart();
  // The model: a file, and a directory's names.
  struct Inode {
    enum Kind { REGULAR, DEVICE };
    Kind kind = REGULAR;
    uint64_t number = 0;
    std::string bytes, synced;
    bool readable = true;
    // Another user's number (0 for the run's own user), and the mode.
    long owner = 0;
    unsigned mode = 0600;
    // Open files that hold it as a live run's temporary.
    int live_holds = 0;
  };
  struct Node {
    std::map<std::string, std::shared_ptr<Inode>> entries, synced;
  };

  // The model's parts, for the files and directories it hands out.
  class File;
  class Dir;
  class FakeLock;
  class FakeLocks;
  class Swept;
  class SweptFileOf;

  // Counts a call and tells whether it fails (errno set): the machine has
  // stopped, or a fault matches one of |paths|.
  bool call_fails(const char* call, std::initializer_list<std::string> paths);
  // |name| in |directory|, as a fault's path names it.
  static std::string joined(const std::string& directory, const std::string& name);
  // |path| in the form the directories are kept by.
  static std::string directory_key(const std::string& path);
  static void split(const std::string& path, std::string* directory, std::string* name);
  Node& directory(const std::string& key);
  const Node* find_directory(const std::string& key) const;
  std::shared_ptr<Inode> inode_at(const std::string& path) const;
  std::shared_ptr<Inode> new_inode(Inode::Kind kind);
  // A change to |node|'s entries, durable at once where it cannot be synced.
  void changed(const std::string& key);
  // What |name| in the directory |key| holds.
  void facts_at(const std::string& key, const std::string& name, EntryFacts* facts) const;
  uint64_t link_count(const Inode* inode) const;
  bool take_capacity(size_t size);

 private:
  std::map<std::string, Node> directories_;
  uint64_t next_inode_ = 100;
  // Raised by crash(): files opened before it are dead.
  int generation_ = 0;
  std::unique_ptr<FakeLocks> locks_;
};

#endif  // KELDARAN_TESTING_MEMORY_FILE_SYSTEM_H_
