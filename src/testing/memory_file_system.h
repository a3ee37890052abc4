// A file system held in memory, for tests and fuzzers: files are byte
// strings by path, every step is logged, and every step the real file
// systems can fail can be made to fail here: an open, a write (a full
// disk), the close and sync, the commit, the undo and the directory sync.
#ifndef KELDARAN_TESTING_MEMORY_FILE_SYSTEM_H_
#define KELDARAN_TESTING_MEMORY_FILE_SYSTEM_H_

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/lock.h"
#include "testing/memory_file.h"

class MemoryFileSystem : public FileSystem {
 public:
  // The files as they stand: inputs as given, bulletins once committed.
  std::map<std::string, std::string> files;
  // In the order they happen: "read PATH", "write PATH", "commit PATH",
  // "undo PATH", "sync DIRECTORY", "settle PATH", "hold", "release" and
  // "pause".
  std::vector<std::string> log;
  // Paths whose opens fail.
  std::set<std::string> refused;
  // Input paths whose reads fail at or past the given offset.
  std::map<std::string, size_t> failing_reads;
  // Total bytes that writes may put into all outputs before they fail.
  size_t write_capacity = static_cast<size_t>(-1);
  // Bulletin paths whose close (flush and sync), commit, undo or directory
  // sync fails.
  std::set<std::string> failing_close, failing_commit, failing_undo, failing_directory_sync;
  // Bulletin paths that are rewritten in place rather than replaced.
  std::set<std::string> rewritten_in_place;
  // Of those, the ones that may be written but not read: their undo cannot
  // put the old bytes back.
  std::set<std::string> not_undoable;
  // Bulletin directories ("." for bare names) whose lock another run, of
  // process BUSY_LOCK_HOLDER, holds; each pause() lets one more try fail
  // before the lock comes free, or never while negative.
  std::map<std::string, int> busy_locks;
  static constexpr long BUSY_LOCK_HOLDER = 4242;
  // Bulletin directories whose lock file is refused, and why.
  std::map<std::string, LockOpening::Outcome> refused_locks;
  // The lock files opened, by directory and name.
  std::vector<std::string> lock_files;
  // True between hold_signals() and release_signals().
  bool signals_held = false;

  std::unique_ptr<InputFile> open_input(const char* path) override {
    log.push_back(std::string("read ") + path);
    auto found = files.find(path);
    if (found == files.end() || refused.count(path)) {
      errno = ENOENT;
      return nullptr;
    }
    auto file = std::make_unique<MemoryInputFile>(found->second);
    file->set_identity(identity_of(path));
    auto failing = failing_reads.find(path);
    if (failing != failing_reads.end()) file->fail_at(failing->second);
    return file;
  }

  std::unique_ptr<OutputFile> create_output(const char* path, const FileIdentity* inputs,
                                            int input_count) override {
    log.push_back(std::string("write ") + path);
    if (refused.count(path) || path[0] == '\0') {
      errno = path[0] == '\0' ? ENOENT : EACCES;
      return nullptr;
    }
    for (int i = 0; i < input_count; i++) {
      if (files.count(path) && inputs[i] == identity_of(path)) {
        errno = EEXIST;
        return nullptr;
      }
    }
    return std::make_unique<Output>(this, path);
  }

  bool find_name_ignoring_case(const char* name, char* found, size_t size) override {
    for (const auto& file : files) {
      if (file.first.size() + 1 > size || !equal_ignoring_case(file.first, name)) continue;
      memcpy(found, file.first.c_str(), file.first.size() + 1);
      return true;
    }
    return false;
  }

  void hold_signals() override {
    log.push_back("hold");
    signals_held = true;
  }
  void release_signals() override {
    log.push_back("release");
    signals_held = false;
  }
  void pause(int) override {
    log.push_back("pause");
    for (auto& lock : busy_locks) {
      if (lock.second > 0) lock.second--;
    }
  }

  Locks* locks() override { return &locks_; }

  // Every file's identity is made from its path: one path, one file.
  static FileIdentity identity_of(const std::string& path) {
    FileIdentity identity;
    identity.device = 1;
    identity.inode = std::hash<std::string>()(path) | 1;
    return identity;
  }

 private:
  class FakeLock : public RunLockFile {
   public:
    FakeLock(MemoryFileSystem* owner, std::string directory)
        : owner_(owner), directory_(std::move(directory)) {}
    Take try_take() override {
      auto busy = owner_->busy_locks.find(directory_);
      return busy != owner_->busy_locks.end() && busy->second != 0 ? Take::BUSY : Take::TAKEN;
    }
    void release() override {}
    bool record_holder(long) override { return true; }
    long holder() override { return BUSY_LOCK_HOLDER; }

   private:
    MemoryFileSystem* owner_;
    std::string directory_;
  };

  class FakeLocks : public Locks {
   public:
    explicit FakeLocks(MemoryFileSystem* owner) : owner_(owner) {}
    LockOpening open(const std::string& directory, const char* name, bool) override {
      LockOpening opening;
      auto refused = owner_->refused_locks.find(directory);
      opening.outcome =
          refused != owner_->refused_locks.end() ? refused->second : LockOpening::Outcome::OPENED;
      opening.owner = 1001;
      opening.error = EACCES;
      owner_->lock_files.push_back(directory + "/" + name);
      if (opening.outcome == LockOpening::Outcome::OPENED) {
        opening.file = std::make_unique<FakeLock>(owner_, directory);
      }
      return opening;
    }
    LockOpening user_directory(bool, std::string* directory) override {
      *directory = "/user-locks";
      LockOpening opening;
      opening.outcome = LockOpening::Outcome::OPENED;
      return opening;
    }
    bool directory_identity(const std::string& directory, FileIdentity* identity) override {
      *identity = identity_of(directory);
      return true;
    }
    long process_id() override { return 1000; }

   private:
    MemoryFileSystem* owner_;
  };

  FakeLocks locks_{this};

  class Output : public OutputFile {
   public:
    Output(MemoryFileSystem* owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    bool write(const char* data, size_t size) override {
      if (size > owner_->write_capacity) {
        owner_->write_capacity = 0;
        errno = ENOSPC;
        return false;
      }
      owner_->write_capacity -= size;
      bytes_.append(data, size);
      return true;
    }
    bool close() override { return !fails(owner_->failing_close, EIO); }
    bool commit() override {
      owner_->log.push_back("commit " + path_);
      if (fails(owner_->failing_commit, EXDEV)) return false;
      auto old = owner_->files.find(path_);
      had_old_ = old != owner_->files.end();
      if (had_old_) old_bytes_ = old->second;
      owner_->files[path_] = bytes_;
      return true;
    }
    bool undo() override {
      owner_->log.push_back("undo " + path_);
      if (fails(owner_->failing_undo, EIO)) return false;
      if (had_old_) {
        owner_->files[path_] = old_bytes_;
      } else {
        owner_->files.erase(path_);
      }
      return true;
    }
    bool sync_directory() override {
      owner_->log.push_back("sync " + directory_name());
      return !fails(owner_->failing_directory_sync, EIO);
    }
    FileIdentity directory() const override {
      if (owner_->rewritten_in_place.count(path_)) return FileIdentity();
      return identity_of(directory_name());
    }
    void settle() override { owner_->log.push_back("settle " + path_); }
    void discard() override {}
    bool rewritten_in_place() const override { return owner_->rewritten_in_place.count(path_); }
    bool can_undo() const override { return !owner_->not_undoable.count(path_); }

   private:
    bool fails(const std::set<std::string>& failing, int error) const {
      if (!failing.count(path_)) return false;
      errno = error;
      return true;
    }
    std::string directory_name() const {
      size_t slash = path_.find_last_of('/');
      return slash == std::string::npos ? "." : path_.substr(0, slash);
    }

    MemoryFileSystem* owner_;
    std::string path_;
    std::string bytes_;
    std::string old_bytes_;
    bool had_old_ = false;
  };

  static bool equal_ignoring_case(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); i++) {
      if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }
};

#endif  // KELDARAN_TESTING_MEMORY_FILE_SYSTEM_H_
