#include "replace/bulletin_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/signal_hold.h"
#include "platform/temporary_files.h"
#include "replace/output_file.h"
#include "replace/placement.h"

namespace {

bool is_one_of(const FileIdentity& identity, const std::vector<FileIdentity>& inputs) {
  for (const FileIdentity& input : inputs) {
    if (input == identity) return true;
  }
  return false;
}

// Fresh letters for a temporary's name: the clock and a count, so that the
// names of one run differ. Another process's clash is settled by the
// exclusive create (or the refused second name) and another try.
std::string fresh_name(Directory* directory, const std::string& base) {
  static std::atomic<uint64_t> count{0};
  uint64_t now =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  uint64_t seed = now + (count.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL;
  return fresh_temporary_name(directory->temporary_prefix_for(base.c_str()), seed);
}

// Fresh names tried, for a temporary or the old file's second name, before
// a clash is given up on.
constexpr int NAME_TRIES = 100;

// A bulletin that takes its name at commit: a new file, or a whole
// replacement of the old one.
class ReplacedOutput : public OutputFile {
 public:
  // Takes |file|, the temporary in |directory| for |base|: unnamed when
  // |temporary| is empty, else registered in |slot|.
  ReplacedOutput(std::unique_ptr<Directory> directory, std::string base,
                 std::unique_ptr<PlainFile> file, std::string temporary, int slot,
                 std::vector<FileIdentity> inputs, bool replaces_old_file,
                 std::unique_ptr<PlainFile> old = nullptr)
      : replaces_old_file_(replaces_old_file),
        old_(std::move(old)),
        directory_(std::move(directory)),
        base_(std::move(base)),
        file_(std::move(file)),
        temporary_(std::move(temporary)),
        slot_(slot),
        inputs_(std::move(inputs)) {
    file_->identity(&new_identity_);
  }
  ~ReplacedOutput() override {
    if (state_ != COMMITTED) discard();
  }

  bool write(const char* data, size_t size) override { return file_->write(data, size); }
  void start_sync() override { file_->start_sync(); }
  bool close() override {
    // A copy that is only thrown away need not reach the disk.
    unchanged_ = old_ && same_bytes(old_.get(), file_.get());
    old_.reset();
    return unchanged_ || file_->sync();
  }
  bool unchanged() const override { return unchanged_; }

  bool prepare(Directory*, const char*, CommitStep* step) override {
    *step = CommitStep();
    {
      FatalSignalHold hold;
      if (temporary_.empty() && !give_name()) return false;
    }
    if (backup_.empty()) backup_ = fresh_name(directory_.get(), base_);
    prepared_ = true;
    has_old_ = directory_->entry(base_.c_str(), &old_identity_);
    std::string directory = directory_->path();
    if (directory.empty()) return true;  // no record could find it again
    step->kind = CommitStep::REPLACED;
    step->directory = directory;
    step->directory_identity = directory_->lasting_identity();
    step->name = base_;
    step->temporary = temporary_;
    step->backup = backup_;
    step->has_old = has_old_;
    step->old_identity = old_identity_;
    step->new_identity = new_identity_;
    return true;
  }

  bool free_to_commit() override { return directory_->free_to_replace(base_.c_str()); }

  bool commit() override {
    FatalSignalHold hold;
    if (temporary_.empty() && !give_name()) return false;
    if (directory_->exchange(temporary_.c_str(), base_.c_str())) {
      // The temporary's name now holds what stood at the path: check it.
      if (!may_displace(temporary_.c_str())) {
        directory_->exchange(temporary_.c_str(), base_.c_str());
        errno = EEXIST;
        return false;
      }
      // The temporary's name holds the old bulletin now: a signal must not
      // remove it.
      committed(EXCHANGED);
      return true;
    }
    int error = errno;
    if (error == ENOENT) {
      // Nothing stands at the path yet.
      if (directory_->rename_new(temporary_.c_str(), base_.c_str())) {
        committed(NOTHING);
        return true;
      }
      error = errno;
      if (error != EEXIST && !file_system_cannot(error)) return false;
    } else if (!file_system_cannot(error)) {
      return false;
    }
    return commit_keeping_backup();
  }

  bool undo() override {
    if (state_ != COMMITTED) return true;
    FatalSignalHold hold;
    bool ok = false;
    switch (displaced_) {
      case EXCHANGED:
        ok = directory_->exchange(temporary_.c_str(), base_.c_str());
        // The new bulletin is back under the temporary's name.
        if (ok) slot_ = directory_->add_pending(temporary_.c_str());
        break;
      case BACKED_UP:
        ok = directory_->replace(backup_.c_str(), base_.c_str());
        break;
      case NOTHING:
        ok = directory_->remove_if_same(base_.c_str(), new_identity_);
        break;
    }
    if (ok) state_ = WRITTEN;
    return ok;
  }

  bool sync_directory() override { return sync_new_names(directory_.get()); }

  FileIdentity directory() const override { return directory_->identity(); }

  void settle() override {
    if (state_ != COMMITTED) return;
    FatalSignalHold hold;
    // Only the old bulletin itself is removed, never a file put there since.
    if (displaced_ == EXCHANGED)
      directory_->remove_if_same(temporary_.c_str(), displaced_identity_);
    if (displaced_ == BACKED_UP) directory_->remove_if_same(backup_.c_str(), displaced_identity_);
    drop_slot();
    state_ = SETTLED;
  }

  void discard() override {
    if (state_ != WRITTEN) return;
    FatalSignalHold hold;
    if (!temporary_.empty()) directory_->remove_if_same(temporary_.c_str(), new_identity_);
    drop_slot();
    state_ = DISCARDED;
  }

  bool rewritten_in_place() const override { return false; }
  bool replaces_old_file() const override { return replaces_old_file_; }

 private:
  enum State { WRITTEN, COMMITTED, SETTLED, DISCARDED };
  enum Displaced { NOTHING, EXCHANGED, BACKED_UP };

  // Names the unnamed temporary, so that it can be renamed. The caller
  // holds the signals back.
  bool give_name() {
    for (int attempt = 0; attempt < NAME_TRIES; attempt++) {
      std::string name = fresh_name(directory_.get(), base_);
      int slot = directory_->add_pending(name.c_str());
      if (directory_->name_unnamed(file_.get(), name.c_str())) {
        temporary_ = name;
        slot_ = slot;
        return true;
      }
      int error = errno;
      temporary_registry().drop(slot);
      errno = error;
      if (error != EEXIST) return false;
    }
    return false;
  }

  // Where the system cannot swap two names: the old file keeps a hidden
  // second name until the run settles, and the new one takes its name.
  bool commit_keeping_backup() {
    for (int attempt = 0; attempt < NAME_TRIES; attempt++) {
      // The name a commit record gave it, or a fresh one.
      if (!prepared_ || attempt > 0) backup_ = fresh_name(directory_.get(), base_);
      if (directory_->replace_keeping_old(temporary_.c_str(), base_.c_str(), backup_.c_str())) {
        // The second name holds what stood at the path: check it.
        if (!may_displace(backup_.c_str())) {
          directory_->replace(backup_.c_str(), base_.c_str());
          errno = EEXIST;
          return false;
        }
        committed(BACKED_UP);
        return true;
      }
      int error = errno;
      if (error == ENOENT) {
        // No old file after all: a plain rename, which never follows a link.
        if (!directory_->replace(temporary_.c_str(), base_.c_str())) return false;
        committed(NOTHING);
        return true;
      }
      // A second name the record gave may not move: the record names it.
      if (error != EEXIST || prepared_) {
        errno = error;
        return false;
      }
    }
    return false;
  }

  // Checks what the commit displaced, now under |name|: false when it is a
  // directory or one of the run's input files, which must be put back.
  bool may_displace(const char* name) {
    EntryFacts displaced;
    if (!directory_->facts(name, &displaced) || displaced.kind == EntryFacts::DIRECTORY ||
        is_one_of(displaced.identity, inputs_)) {
      return false;
    }
    displaced_identity_ = displaced.identity;
    return true;
  }

  void committed(Displaced displaced) {
    drop_slot();
    state_ = COMMITTED;
    displaced_ = displaced;
    // Where a system gives the file that takes a name an identity of its
    // own, undo must know that one.
    FileIdentity placed;
    if (displaced != EXCHANGED && directory_->entry(base_.c_str(), &placed)) new_identity_ = placed;
  }

  void drop_slot() {
    temporary_registry().drop(slot_);
    slot_ = -1;
  }

  const bool replaces_old_file_;
  // The old bulletin, open for reading until close() compares it with the
  // new one; null where it cannot be read.
  std::unique_ptr<PlainFile> old_;
  bool unchanged_ = false;
  std::unique_ptr<Directory> directory_;
  std::string base_;
  std::unique_ptr<PlainFile> file_;
  std::string temporary_;
  int slot_;
  std::vector<FileIdentity> inputs_;
  FileIdentity new_identity_;
  // The old bulletin's second name while it is backed up.
  std::string backup_;
  // What stood at the path when the commit was prepared, and what the commit
  // displaced.
  bool prepared_ = false;
  bool has_old_ = false;
  FileIdentity old_identity_;
  FileIdentity displaced_identity_;
  State state_ = WRITTEN;
  Displaced displaced_ = NOTHING;
};

// A bulletin rewritten in place at commit.
class InPlaceOutput : public OutputFile {
 public:
  // Takes |target| (the old file |name| in |directory|, open for writing
  // and, when |can_restore|, reading) and |scratch|.
  InPlaceOutput(FileSystem* file_system, std::unique_ptr<Directory> directory,
                std::unique_ptr<PlainFile> target, bool can_restore,
                std::unique_ptr<PlainFile> scratch, std::string name)
      : file_system_(file_system),
        target_(std::move(target)),
        can_restore_(can_restore),
        scratch_(std::move(scratch)),
        directory_(directory->path()),
        directory_identity_(directory->lasting_identity()),
        name_(std::move(name)),
        opened_directory_(std::move(directory)) {}

  bool write(const char* data, size_t size) override { return scratch_->write(data, size); }
  bool close() override {
    unchanged_ = can_restore_ && same_bytes(target_.get(), scratch_.get());
    return true;
  }
  bool unchanged() const override { return unchanged_; }

  bool prepare(Directory* kept_in, const char* kept_name, CommitStep* step) override {
    *step = CommitStep();
    if (can_restore_ && !kept_) {
      // Without a record the copy serves undo alone.
      kept_ = kept_in != nullptr ? kept_in->create_file(kept_name)
                                 : open_scratch_for(file_system_, opened_directory_.get(), nullptr);
      if (!kept_) return false;
      if (!copy_over(target_.get(), kept_.get())) {
        // A part-written copy beside the record would be taken for one.
        int error = errno;
        FileIdentity made;
        if (kept_in != nullptr && kept_->identity(&made)) {
          kept_.reset();
          kept_in->remove_if_same(kept_name, made);
        }
        kept_.reset();
        errno = error;
        return false;
      }
    }
    if (directory_.empty() || (can_restore_ && kept_in == nullptr)) return true;
    FileIdentity old;
    target_->identity(&old);
    *step = CommitStep::rewritten_in_place(directory_, directory_identity_, name_, old, kept_name,
                                           can_restore_ ? kept_.get() : nullptr);
    return true;
  }

  bool commit() override {
    if (!kept_ && can_restore_) {
      CommitStep ignored;
      if (!prepare(nullptr, nullptr, &ignored)) return false;
    }
    FatalSignalHold hold;
    if (copy_over(scratch_.get(), target_.get())) {
      committed_ = true;
      return true;
    }
    int error = errno;
    // Some of the new bytes may stand over the old ones now.
    part_written_ = !can_restore_ || !copy_over(kept_.get(), target_.get());
    errno = error;
    return false;
  }

  bool left_part_written() const override { return part_written_; }

  bool undo() override {
    if (!committed_) return true;
    if (!can_restore_) {
      errno = EACCES;
      return false;
    }
    FatalSignalHold hold;
    if (!copy_over(kept_.get(), target_.get())) return false;
    committed_ = false;
    return true;
  }

  bool sync_directory() override { return true; }
  FileIdentity directory() const override { return FileIdentity(); }
  void settle() override { kept_.reset(); }
  void discard() override {}
  bool rewritten_in_place() const override { return true; }
  bool replaces_old_file() const override { return true; }
  bool can_undo() const override { return can_restore_; }

 private:
  FileSystem* file_system_;
  std::unique_ptr<PlainFile> target_;
  bool can_restore_;
  std::unique_ptr<PlainFile> scratch_;
  bool unchanged_ = false;
  bool committed_ = false;
  std::string directory_;
  FileIdentity directory_identity_;
  std::string name_;
  std::unique_ptr<Directory> opened_directory_;
  // The copy of the old bytes, once prepared.
  std::unique_ptr<PlainFile> kept_;
  // A failed commit left the old bytes part-written.
  bool part_written_ = false;
};

// A device, a pipe or a standard stream: written as it goes, as it cannot
// be replaced.
class DirectOutput : public OutputFile {
 public:
  explicit DirectOutput(std::unique_ptr<PlainFile> file) : file_(std::move(file)) {}
  bool write(const char* data, size_t size) override { return file_->write(data, size); }
  bool close() override {
    // Terminals, pipes and some devices cannot be synced; that is no error.
    bool ok = file_->sync() || file_system_cannot(errno);
    file_.reset();
    return ok;
  }
  bool commit() override { return true; }
  bool undo() override { return true; }
  bool sync_directory() override { return true; }
  FileIdentity directory() const override { return FileIdentity(); }
  void settle() override {}
  void discard() override { file_.reset(); }
  bool rewritten_in_place() const override { return false; }
  bool written_directly() const override { return true; }

 private:
  std::unique_ptr<PlainFile> file_;
};

// A temporary for |base| in |directory|: unnamed where the file system has
// such files, else under a fresh registered name (|*temporary|, |*slot|).
// Given |old|'s owner, mode and attributes, or with no |old| the mode a
// new file gets here.
std::unique_ptr<PlainFile> make_temporary(Directory* directory, const std::string& base,
                                          PlainFile* old, std::string* temporary, int* slot) {
  *slot = -1;
  std::unique_ptr<PlainFile> file = directory->create_unnamed();
  if (!file && file_system_cannot(errno)) {
    for (int attempt = 0; attempt < NAME_TRIES; attempt++) {
      FatalSignalHold hold;
      std::string candidate = fresh_name(directory, base);
      *slot = directory->add_pending(candidate.c_str());
      file = directory->create_file(candidate.c_str());
      if (file) {
        *temporary = candidate;
        break;
      }
      int error = errno;
      temporary_registry().drop(*slot);
      *slot = -1;
      errno = error;
      if (error != EEXIST) break;
    }
  }
  if (!file) return nullptr;
  // Held while this run lives, so that a later run can tell a temporary of
  // a killed run (which it removes) from one of a live run.
  file->hold_as_live_temporary();
  if (!file->take_on(old)) {
    int error = errno;
    FileIdentity made;
    FatalSignalHold hold;
    if (!temporary->empty() && file->identity(&made)) {
      directory->remove_if_same(temporary->c_str(), made);
    }
    temporary_registry().drop(*slot);
    *slot = -1;
    temporary->clear();
    errno = error;
    return nullptr;
  }
  return file;
}

}  // namespace

std::unique_ptr<PlainFile> open_scratch_for(FileSystem* file_system, Directory* beside,
                                            std::vector<ScratchTried>* tried) {
  const std::vector<std::string> system = file_system->temporary_directories();
  std::vector<ScratchTried> failed;
  std::unique_ptr<PlainFile> scratch;
  auto in_system = [&](size_t index) {
    errno = 0;
    scratch = file_system->open_scratch(system[index].c_str());
    if (!scratch) failed.push_back({system[index], false, errno});
    return scratch != nullptr;
  };
  // Only a file with no name: a named one would show beside the bulletin.
  auto beside_the_bulletin = [&]() {
    if (beside == nullptr) return false;
    errno = 0;
    scratch = beside->create_unnamed();
    if (!scratch) failed.push_back({beside->path(), true, errno});
    return scratch != nullptr;
  };
  // The first is the one the user may have named (TMPDIR); the bulletin's
  // own file system comes before the system's last resort (/tmp).
  bool found = (!system.empty() && in_system(0)) || beside_the_bulletin();
  for (size_t index = 1; !found && index < system.size(); index++) found = in_system(index);
  if (found) return scratch;
  int error = failed.empty() ? ENOENT : failed.back().error;
  if (tried != nullptr) *tried = std::move(failed);
  errno = error;
  return nullptr;
}

bool sync_new_names(Directory* directory) {
  if (directory->sync()) return true;
  // No directory sync here: the entries are as durable as the system makes
  // them. errno stays for the caller.
  return file_system_cannot(errno) || errno == EBADF;
}

bool names_left_unsynced(int error) { return error == EACCES || error == EPERM; }

namespace {

constexpr size_t COMPARE_BLOCK = 16 * 1024;

// Reads up to |size| bytes at |offset|, as many as the file holds there;
// |*got| is short only at the end of the file.
bool read_full(PlainFile* file, uint64_t offset, char* buffer, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    size_t part = 0;
    if (!file->read_at(offset + *got, buffer + *got, size - *got, &part)) return false;
    if (part == 0) break;
    *got += part;
  }
  return true;
}

// The file's size, where the system tells it.
bool size_of(PlainFile* file, uint64_t* size) {
  FileStanding standing;
  if (!file->standing(&standing) || !standing.regular) return false;
  *size = standing.size;
  return true;
}

}  // namespace

bool same_bytes(PlainFile* a, PlainFile* b) {
  uint64_t size_a = 0;
  uint64_t size_b = 0;
  if (size_of(a, &size_a) && size_of(b, &size_b) && size_a != size_b) return false;
  char block_a[COMPARE_BLOCK];
  char block_b[COMPARE_BLOCK];
  for (uint64_t offset = 0;;) {
    size_t got_a = 0;
    size_t got_b = 0;
    if (!read_full(a, offset, block_a, sizeof block_a, &got_a) ||
        !read_full(b, offset, block_b, sizeof block_b, &got_b)) {
      return false;
    }
    if (got_a != got_b || std::memcmp(block_a, block_b, got_a) != 0) return false;
    if (got_a < sizeof block_a) return true;
    offset += got_a;
  }
}

bool input_holds_bytes(InputFile* file, const char* data, size_t size) {
  char block[COMPARE_BLOCK];
  size_t offset = 0;
  for (;;) {
    long got = file->read(block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return offset == size;
    size_t part = static_cast<size_t>(got);
    if (part > size - offset || std::memcmp(block, data + offset, part) != 0) return false;
    offset += part;
  }
}

bool copy_over(PlainFile* from, PlainFile* to) {
  char block[16 * 1024];
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    if (!from->read_at(offset, block, sizeof block, &got)) return false;
    if (got == 0) break;
    if (!to->write_at(offset, block, got)) return false;
    offset += got;
  }
  return to->truncate(offset) && to->sync();
}

std::unique_ptr<OutputFile> open_bulletin_output(FileSystem* file_system, const char* path,
                                                 const FileIdentity* inputs, int input_count,
                                                 std::vector<ScratchTried>* scratch_tried) {
  return open_bulletin_output(file_system, path, nullptr, std::string(), inputs, input_count,
                              scratch_tried);
}

std::unique_ptr<OutputFile> open_bulletin_output(FileSystem* file_system, const char* path,
                                                 std::unique_ptr<Directory> walked,
                                                 const std::string& walked_name,
                                                 const FileIdentity* inputs, int input_count,
                                                 std::vector<ScratchTried>* scratch_tried) {
  if (scratch_tried != nullptr) scratch_tried->clear();
  std::vector<FileIdentity> input_list(inputs, inputs + input_count);
  ResolvedOutput resolved;
  bool found = walked
                   ? file_system->resolve_output_in(std::move(walked), walked_name, path, &resolved)
                   : file_system->resolve_output(path, &resolved);
  if (!found) return nullptr;
  if (resolved.stream) return std::make_unique<DirectOutput>(std::move(resolved.stream));
  Directory* directory = resolved.directory.get();
  const std::string& name = resolved.name;
  PlacementChoice choice =
      choose_placement(resolved.facts, is_one_of(resolved.facts.identity, input_list));
  std::string temporary;
  int slot = -1;
  switch (choice.way) {
    case PlacementChoice::REFUSE:
      errno = choice.error;
      return nullptr;
    case PlacementChoice::WRITE_DIRECTLY: {
      std::unique_ptr<PlainFile> device =
          directory->open_device(name.c_str(), resolved.facts.identity);
      if (!device) return nullptr;
      return std::make_unique<DirectOutput>(std::move(device));
    }
    case PlacementChoice::NEW_FILE: {
      directory->sweep_temporaries_of(name.c_str());
      std::unique_ptr<PlainFile> file = make_temporary(directory, name, nullptr, &temporary, &slot);
      if (!file) return nullptr;
      return std::make_unique<ReplacedOutput>(std::move(resolved.directory), name, std::move(file),
                                              temporary, slot, std::move(input_list), false);
    }
    case PlacementChoice::REPLACE_WHOLE:
    case PlacementChoice::REWRITE_IN_PLACE:
      break;
  }
  // The old bulletin must be one we may write, as if we truncated it; read
  // too where we may, so that a rewrite in place can be undone.
  bool readable = false;
  std::unique_ptr<PlainFile> old = directory->open_for_rewrite(name.c_str(), &readable);
  if (!old) return nullptr;
  FileIdentity opened;
  if (!old->identity(&opened) || !(opened == resolved.facts.identity)) {
    errno = EAGAIN;  // it changed under us
    return nullptr;
  }
  directory->sweep_temporaries_of(name.c_str());
  if (choice.way == PlacementChoice::REPLACE_WHOLE) {
    std::unique_ptr<PlainFile> file = make_temporary(directory, name, old.get(), &temporary, &slot);
    if (file) {
      // Kept open for reading where it may be read, so that close() can
      // tell an unchanged bulletin.
      if (!readable) old.reset();
      return std::make_unique<ReplacedOutput>(std::move(resolved.directory), name, std::move(file),
                                              temporary, slot, std::move(input_list), true,
                                              std::move(old));
    }
    if (!rewrite_in_place_instead(errno)) return nullptr;
  }
  std::unique_ptr<PlainFile> scratch = open_scratch_for(file_system, directory, scratch_tried);
  if (!scratch) return nullptr;
  return std::make_unique<InPlaceOutput>(file_system, std::move(resolved.directory), std::move(old),
                                         readable, std::move(scratch), name);
}
