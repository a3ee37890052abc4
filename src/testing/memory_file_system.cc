/*
 * Models a whole file system in maps so that tests can fail, stop or crash a run at a chosen call.
 * Directories map names to shared inodes, and names, open files and sweeps all work on those same
 * inodes. Operations on open files and directories mostly pass through call_fails(), which numbers
 * and logs the call and applies the planned faults, before they touch any state. Names and bytes
 * each have a live and a synced copy; crash() goes back to the synced ones as its argument tells.
 * crash() and kill() also raise the generation, after which the checked calls on older handles
 * fail with EIO.
 */
#include "testing/memory_file_system.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "platform/temporary_files.h"
#include "testing/memory_file.h"

namespace {

// The casts matter: tolower() is undefined for a negative char, which a byte of 0x80 or more can
// be.
bool equal_ignoring_case(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Returns false so that a failing call can set errno and return in one statement; the fails()
// helpers negate it to report a failure as true.
bool fail_with_errno(int error) {
  errno = error;
  return false;
}

}  // namespace

// -- Files ----------------------------------------------------------------

// An open file: a regular file named in a directory (or not yet named), a
// scratch file, or a device.
class MemoryFileSystem::File : public PlainFile {
 public:
  // The generation is copied at opening and compared on later calls, which is how a handle from
  // before a crash is recognised.
  File(MemoryFileSystem* owner, std::shared_ptr<Inode> inode, std::string path, bool readable,
       bool writable)
      : owner_(owner),
        inode_(std::move(inode)),
        path_(std::move(path)),
        readable_(readable),
        writable_(writable),
        generation_(owner->generation_) {}
  ~File() override {
    // Gives back the one hold this handle may have taken. restart() leaves the count alone, so a
    // handle from before a crash keeps its file from being swept until it is destroyed.
    if (holding_) inode_->live_holds--;
  }

  bool read_at(uint64_t offset, char* buffer, size_t size, size_t* got) override {
    *got = 0;
    if (fails("read_at")) return false;
    if (!readable_) return fail_with_errno(EBADF);
    const std::string& bytes = inode_->bytes;
    // Reading at or past the end is a success with *got at 0. With 10 bytes in the file, a read of
    // 5 at offset 8 gets 2.
    if (offset < bytes.size()) {
      *got = std::min(size, bytes.size() - static_cast<size_t>(offset));
      memcpy(buffer, bytes.data() + offset, *got);
    }
    return true;
  }
  bool write_at(uint64_t offset, const char* data, size_t size) override {
    if (fails("write_at")) return false;
    if (inode_->kind == Inode::DEVICE) return fail_with_errno(ESPIPE);
    return put_at(offset, data, size);
  }
  bool write(const char* data, size_t size) override {
    // An empty write returns before it is counted, so it neither shifts the call numbers nor uses
    // up a planned fault.
    if (size == 0) return true;
    if (fails("write")) return false;
    // A device has no position: output is appended to its bytes, where device_output() finds it,
    // and it draws on the same capacity as files do.
    if (inode_->kind == Inode::DEVICE) {
      if (!writable_) return fail_with_errno(EBADF);
      if (!owner_->take_capacity(size)) return fail_with_errno(ENOSPC);
      inode_->bytes.append(data, size);
      return true;
    }
    // put_at() stores all of the data or none, so the position moves only past bytes that are
    // really there. write_at() leaves the position alone.
    if (!put_at(position_, data, size)) return false;
    position_ += size;
    return true;
  }
  bool truncate(uint64_t size) override {
    if (fails("truncate")) return false;
    if (!writable_) return fail_with_errno(EBADF);
    if (inode_->kind == Inode::DEVICE) return fail_with_errno(EINVAL);
    // Growing fills with zero bytes and takes nothing from the capacity. The position of write()
    // stays where it was, even past the new end.
    inode_->bytes.resize(static_cast<size_t>(size));
    return true;
  }
  bool sync() override {
    if (fails("sync")) return false;
    if (inode_->kind == Inode::DEVICE) return fail_with_errno(EINVAL);
    // Until this copy is made, a crash that loses unsynced bytes takes the file back to its
    // previous synced content.
    inode_->synced = inode_->bytes;
    return true;
  }
  bool identity(FileIdentity* identity) const override {
    // Files are on device 1 and directories on device 2, so the identity of one can never equal
    // that of the other.
    identity->device = 1;
    identity->inode = inode_->number;
    return true;
  }
  bool standing(FileStanding* standing) const override {
    standing->regular = inode_->kind == Inode::REGULAR;
    // Owner 0 stands for the user of the run and is reported as own, with -1 in place of an owner
    // number.
    standing->own = inode_->owner == 0;
    standing->owner = inode_->owner == 0 ? -1 : inode_->owner;
    standing->mode = inode_->mode;
    standing->link_count = owner_->link_count(inode_.get());
    standing->size = inode_->bytes.size();
    return true;
  }
  // The call is logged under the old file's path when there is one, so a fault is planned on that
  // path. The cast also gives null for a PlainFile of another class, which the EINVAL check tells
  // apart from no old file at all.
  bool take_on(PlainFile* old) override {
    // Nothing to take from no old file: a new file here is this user's.
    File* from = dynamic_cast<File*>(old);
    if (owner_->call_fails("take_on", {from != nullptr ? from->path_ : path_})) return false;
    if (generation_ != owner_->generation_) return fail_with_errno(EIO);
    if (old != nullptr && from == nullptr) return fail_with_errno(EINVAL);
    if (from != nullptr) inode_->readable = from->inode_->readable;
    return true;
  }
  bool hold_as_live_temporary() override {
    // Counts once per handle however often it is called, to match the single decrement in the
    // destructor.
    if (!holding_) inode_->live_holds++;
    holding_ = true;
    return true;
  }

  MemoryFileSystem* owner_;
  std::shared_ptr<Inode> inode_;
  std::string path_;
  // The directory a file made without a name may be named in; empty once
  // named, and for files that can have no name.
  std::string unnamed_in_;

 private:
  // Counts the call; false when it goes through on a file still alive.
  bool fails(const char* call) {
    // The call is counted and logged before the generation is compared, so calls on a dead handle
    // still appear in call_log, though without the word "failed".
    if (owner_->call_fails(call, {path_})) return true;
    if (generation_ != owner_->generation_) return !fail_with_errno(EIO);
    return false;
  }
  bool put_at(uint64_t offset, const char* data, size_t size) {
    if (!writable_) return fail_with_errno(EBADF);
    // Capacity is taken before the bytes change, so a full disk leaves the file as it was.
    // Overwriting costs the full size too, not only the growth.
    if (!owner_->take_capacity(size)) return fail_with_errno(ENOSPC);
    std::string& bytes = inode_->bytes;
    // Writing past the end leaves a gap of zero bytes: 3 bytes at offset 6 of a 4-byte file make
    // it 9 long, with bytes 4 and 5 zero.
    if (bytes.size() < offset + size) bytes.resize(static_cast<size_t>(offset + size));
    bytes.replace(static_cast<size_t>(offset), size, data, size);
    return true;
  }

  bool readable_, writable_;
  int generation_;
  uint64_t position_ = 0;
  bool holding_ = false;
};

// -- The sweep's view of a directory -----------------------------------------

class MemoryFileSystem::SweptFileOf : public SweptFile {
 public:
  // Keeps the inode found at opening, so that remove() can tell whether the name has since gone to
  // another file.
  SweptFileOf(MemoryFileSystem* owner, std::string key, std::string name,
              std::shared_ptr<Inode> inode)
      : owner_(owner), key_(std::move(key)), name_(std::move(name)), inode_(std::move(inode)) {}
  bool is_own_regular_file() override { return inode_->kind == Inode::REGULAR; }
  // Takes nothing: it only asks whether an open File still holds the inode as a live temporary.
  bool take_lock() override { return inode_->live_holds == 0; }
  bool remove() override {
    Node& node = owner_->directory(key_);
    auto found = node.entries.find(name_);
    // The name must still lead to the inode that was opened; a file that took the name in the
    // meantime is left in place.
    if (found == node.entries.end() || found->second != inode_) return fail_with_errno(ENOENT);
    node.entries.erase(found);
    owner_->changed(key_);
    return true;
  }

 private:
  MemoryFileSystem* owner_;
  std::string key_, name_;
  std::shared_ptr<Inode> inode_;
};

class MemoryFileSystem::Swept : public SweptDirectory {
 public:
  Swept(MemoryFileSystem* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  bool list(const std::string&, std::vector<std::string>* names) override {
    // Ignores the first argument and adds every entry, so choosing among the names is left to the
    // caller. Subdirectories do not appear, as they are keys of directories_ and not entries.
    for (const auto& entry : owner_->directory(key_).entries) names->push_back(entry.first);
    return true;
  }
  std::unique_ptr<SweptFile> open(const char* name) override {
    const Node& node = owner_->directory(key_);
    auto found = node.entries.find(name);
    if (found == node.entries.end()) return nullptr;
    return std::make_unique<SweptFileOf>(owner_, key_, name, found->second);
  }

 private:
  MemoryFileSystem* owner_;
  std::string key_;
};

// -- Directories --------------------------------------------------------------

class MemoryFileSystem::Dir : public Directory {
 public:
  Dir(MemoryFileSystem* owner, std::string key)
      : owner_(owner), key_(std::move(key)), generation_(owner->generation_) {
    // Looking the key up creates the directory when it is missing, so opening a Dir is enough to
    // make it exist.
    owner_->directory(key_);
  }

  FileIdentity identity() const override { return identity_of(key_); }
  std::string path() const override { return key_; }

  bool entry(const char* name, FileIdentity* identity) override {
    if (fails("entry", {at(name)})) return false;
    EntryFacts facts;
    facts_of(name, &facts);
    // A missing name is an error here, whereas facts() succeeds for it and reports the kind NONE.
    if (facts.kind == EntryFacts::NONE) return fail_with_errno(ENOENT);
    *identity = facts.identity;
    return true;
  }
  bool facts(const char* name, EntryFacts* facts) override {
    *facts = EntryFacts();
    if (fails("facts", {at(name)})) return false;
    facts_of(name, facts);
    return true;
  }
  std::unique_ptr<PlainFile> create_file(const char* name) override {
    if (fails("create_file", {at(name)})) return nullptr;
    if (taken(name)) return none(EEXIST);
    std::shared_ptr<Inode> inode = owner_->new_inode(Inode::REGULAR);
    // The name goes into the live entries only; a crash that loses names drops the file unless
    // sync() ran on the directory first.
    node().entries[name] = inode;
    owner_->changed(key_);
    return std::make_unique<File>(owner_, inode, at(name), true, true);
  }
  std::unique_ptr<PlainFile> create_unnamed() override {
    if (fails("create_unnamed", {key_})) return nullptr;
    if (owner_->no_unnamed_files.count(key_)) return none(EOPNOTSUPP);
    // The file is in no directory yet. Until it is named, its calls are logged, and faults
    // matched, under the path ending in "(unnamed)".
    auto file = std::make_unique<File>(owner_, owner_->new_inode(Inode::REGULAR), at("(unnamed)"),
                                       true, true);
    file->unnamed_in_ = key_;
    return file;
  }
  bool name_unnamed(PlainFile* plain, const char* name) override {
    if (fails("name_unnamed", {at(name)})) return false;
    File* file = dynamic_cast<File*>(plain);
    // Accepts only a file that create_unnamed() made in this same directory and that has no name
    // yet. Since unnamed_in_ is cleared below, naming a file twice gives EINVAL.
    if (file == nullptr || file->unnamed_in_ != key_) return fail_with_errno(EINVAL);
    if (taken(name)) return fail_with_errno(EEXIST);
    node().entries[name] = file->inode_;
    owner_->changed(key_);
    file->unnamed_in_.clear();
    // From here on faults and log lines for the open file go by its real name.
    file->path_ = at(name);
    return true;
  }
  std::unique_ptr<PlainFile> open_file(const char* name, bool writable) override {
    if (fails("open_file", {at(name)})) return nullptr;
    std::shared_ptr<Inode> inode = regular(name);
    if (!inode) return nullptr;
    if (!inode->readable) return none(EACCES);
    return std::make_unique<File>(owner_, inode, at(name), true, writable);
  }
  std::unique_ptr<PlainFile> open_for_rewrite(const char* name, bool* readable) override {
    *readable = false;
    if (fails("open_for_rewrite", {at(name)})) return nullptr;
    std::shared_ptr<Inode> inode = regular(name);
    if (!inode) return nullptr;
    *readable = inode->readable;
    // A write-only file is opened all the same, but read_at() on it fails with EBADF; *readable
    // tells the caller beforehand.
    return std::make_unique<File>(owner_, inode, at(name), inode->readable, true);
  }
  std::unique_ptr<PlainFile> open_device(const char* name, const FileIdentity& identity) override {
    if (fails("open_device", {at(name)})) return nullptr;
    auto found = node().entries.find(name);
    if (found == node().entries.end()) return none(ENOENT);
    if (found->second->kind != Inode::DEVICE) return none(EINVAL);
    FileIdentity there = {1, found->second->number};
    // The caller passes the identity it saw earlier. When the name now leads to another device,
    // EAGAIN says that the name has changed since then.
    if (!(there == identity)) return none(EAGAIN);
    return std::make_unique<File>(owner_, found->second, at(name), false, true);
  }
  bool exchange(const char* a, const char* b) override {
    if (fails("exchange", {at(a), at(b)})) return false;
    if (owner_->cannot_exchange.count(key_)) return fail_with_errno(EINVAL);
    auto first = node().entries.find(a), second = node().entries.find(b);
    if (first == node().entries.end() || second == node().entries.end()) {
      return fail_with_errno(ENOENT);
    }
    // Only the inodes change places, so handles already open stay with their file and not with the
    // name.
    std::swap(first->second, second->second);
    owner_->changed(key_);
    return true;
  }
  bool rename_new(const char* from, const char* to) override {
    if (fails("rename_new", {at(from), at(to)})) return false;
    if (!node().entries.count(from)) return fail_with_errno(ENOENT);
    // An existing target is never overwritten, which is the difference from replace(). Renaming a
    // name to itself fails here too.
    if (taken(to)) return fail_with_errno(EEXIST);
    move(from, to);
    return true;
  }
  bool free_to_replace(const char* name) override {
    // This query bypasses fails(), so it is neither numbered nor logged. A positive count is
    // lowered by pause(), and a negative one keeps the file in use for good.
    auto held = owner_->files_in_use.find(at(name));
    if (held == owner_->files_in_use.end() || held->second == 0) return true;
    return fail_with_errno(EBUSY);
  }
  bool replace(const char* from, const char* to) override {
    if (fails("replace", {at(from), at(to)})) return false;
    if (!node().entries.count(from)) return fail_with_errno(ENOENT);
    // The target may be missing or an existing file, but not a directory. A replaced inode lives
    // on for as long as another name or an open handle refers to it.
    if (owner_->find_directory(at(to)) != nullptr) return fail_with_errno(EISDIR);
    move(from, to);
    return true;
  }
  bool replace_keeping_old(const char* from, const char* to, const char* backup) override {
    if (fails("replace_keeping_old", {at(from), at(to), at(backup)})) return false;
    auto& entries = node().entries;
    if (!entries.count(from) || !entries.count(to)) return fail_with_errno(ENOENT);
    if (taken(backup)) return fail_with_errno(EEXIST);
    // The old file must get its backup name before move() overwrites |to|, or its last name could
    // be lost. changed() runs only after both steps, so no half-done state is recorded as synced.
    entries[backup] = entries[to];
    move(from, to);
    return true;
  }
  bool remove_if_same(const char* name, const FileIdentity& identity) override {
    if (fails("remove_if_same", {at(name)})) return false;
    auto found = node().entries.find(name);
    // A name that is already gone counts as removed. A different file under the name is kept and
    // reported as EEXIST.
    if (found == node().entries.end()) return true;
    FileIdentity there = {1, found->second->number};
    if (!(there == identity)) return fail_with_errno(EEXIST);
    node().entries.erase(found);
    owner_->changed(key_);
    return true;
  }
  bool sync() override {
    // Logged as "sync_directory" so that a fault planned for "sync" meets files only.
    if (fails("sync_directory", {key_})) return false;
    if (owner_->cannot_sync_directory.count(key_)) return fail_with_errno(EINVAL);
    // Copies the whole set of names, so creations, renames and removals since the last sync become
    // lasting together.
    node().synced = node().entries;
    return true;
  }
  void sweep_temporaries_of(const char* base) override {
    // The sweep counts as one call, however many files it lists, opens and removes; those steps do
    // not go through call_fails().
    if (fails("sweep", {at(base)})) return;
    Swept swept(owner_, key_);
    remove_stale_temporaries(&swept, temporary_prefix_for(base));
  }

 private:
  Node& node() { return owner_->directory(key_); }
  std::string at(const char* name) const { return joined(key_, name); }
  bool fails(const char* call, std::initializer_list<std::string> paths) {
    if (owner_->call_fails(call, paths)) return true;
    if (generation_ != owner_->generation_) return !fail_with_errno(EIO);
    return false;
  }
  static std::unique_ptr<PlainFile> none(int error) {
    errno = error;
    return nullptr;
  }
  bool taken(const char* name) {
    // Files and directories are kept in separate maps, so both must be asked before a name counts
    // as free.
    return node().entries.count(name) || owner_->find_directory(at(name)) != nullptr;
  }
  void facts_of(const char* name, EntryFacts* facts) { owner_->facts_at(key_, name, facts); }
  // The regular file |name|, or null with errno set.
  std::shared_ptr<Inode> regular(const char* name) {
    auto found = node().entries.find(name);
    if (found == node().entries.end()) {
      errno = owner_->find_directory(at(name)) != nullptr ? EISDIR : ENOENT;
      return nullptr;
    }
    if (found->second->kind != Inode::REGULAR) {
      errno = EINVAL;
      return nullptr;
    }
    return found->second;
  }
  void move(const char* from, const char* to) {
    auto& entries = node().entries;
    // Without this check, moving a name onto itself would erase the entry just assigned and lose
    // the file.
    if (strcmp(from, to) != 0) {
      entries[to] = entries[from];
      entries.erase(from);
    }
    owner_->changed(key_);
  }

  MemoryFileSystem* owner_;
  std::string key_;
  int generation_;
};

// -- Locks ------------------------------------------------------------------------

class MemoryFileSystem::FakeLock : public RunLockFile {
 public:
  FakeLock(MemoryFileSystem* owner, std::string directory)
      : owner_(owner), directory_(std::move(directory)) {}
  Take try_take() override {
    auto busy = owner_->busy_locks.find(directory_);
    // Any count but 0 is busy. With 2, the lock can be taken after the second pause(); a negative
    // count never runs down.
    return busy != owner_->busy_locks.end() && busy->second != 0 ? Take::BUSY : Take::TAKEN;
  }
  void release() override {}
  bool record_holder(long) override { return true; }
  long holder() override { return BUSY_LOCK_HOLDER; }
  bool still_at_its_name() override {
    auto moved = owner_->moved_locks.find(directory_);
    if (moved == owner_->moved_locks.end() || moved->second <= 0) return true;
    // Each call uses up one move: a count of 2 answers false twice and then true.
    moved->second--;
    return false;
  }

 private:
  MemoryFileSystem* owner_;
  std::string directory_;
};

class MemoryFileSystem::FakeLocks : public Locks {
 public:
  explicit FakeLocks(MemoryFileSystem* owner) : owner_(owner) {}
  LockOpening open(Directory* directory, const char* name, bool) override {
    std::string key = directory->path();
    LockOpening opening;
    auto refused = owner_->refused_locks.find(key);
    // A directory without an entry in refused_locks opens normally. The owner and error below are
    // filled in whatever the outcome.
    opening.outcome =
        refused != owner_->refused_locks.end() ? refused->second : LockOpening::Outcome::OPENED;
    opening.owner = 1001;
    opening.error = EACCES;
    // Refused attempts are recorded too. The path is put together without joined(), so a lock in
    // the current directory is listed as "./" and its name.
    owner_->lock_files.push_back(key + "/" + name);
    if (opening.outcome == LockOpening::Outcome::OPENED) {
      opening.file = std::make_unique<FakeLock>(owner_, key);
    }
    return opening;
  }
  LockOpening user_directory(bool, std::unique_ptr<Directory>* directory,
                             std::string* path) override {
    *path = USER_LOCK_DIRECTORY;
    *directory = std::make_unique<Dir>(owner_, USER_LOCK_DIRECTORY);
    LockOpening opening;
    opening.outcome = LockOpening::Outcome::OPENED;
    return opening;
  }
  long process_id() override { return 1000; }

 private:
  MemoryFileSystem* owner_;
};

// -- The file system ------------------------------------------------------------------

MemoryFileSystem::MemoryFileSystem() : locks_(std::make_unique<FakeLocks>(this)) {
  // The current directory exists from the start, as paths without a slash belong to it.
  directories_["."];
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Leaves out a leading "." and does not double the slash after "/", so that a file has the same
// path in logs, faults and files().
std::string MemoryFileSystem::joined(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string MemoryFileSystem::directory_key(const std::string& path) {
  // Brings spellings of one directory to one key: "./a/b//" becomes "a/b", "./" becomes "." and
  // "/" stays. Inner double slashes and ".." are not resolved.
  std::string key = path;
  while (key.rfind("./", 0) == 0) key.erase(0, 2);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key.empty() ? "." : key;
}

void MemoryFileSystem::split(const std::string& path, std::string* directory, std::string* name) {
  // Cuts at the last slash: "a/b" gives "a" and "b", "/x" gives "/" and "x", and "a/" gives "a"
  // with an empty name, which resolve_output() refuses.
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *directory = ".";
    *name = path;
  } else {
    *directory = slash == 0 ? "/" : directory_key(path.substr(0, slash));
    *name = path.substr(slash + 1);
  }
}

MemoryFileSystem::Node& MemoryFileSystem::directory(const std::string& key) {
  // Creates the directory when it is missing. Use find_directory() for a mere question, since a
  // directory made by accident would then block a file of that name.
  return directories_[key];
}

const MemoryFileSystem::Node* MemoryFileSystem::find_directory(const std::string& key) const {
  auto found = directories_.find(key);
  return found == directories_.end() ? nullptr : &found->second;
}

std::shared_ptr<MemoryFileSystem::Inode> MemoryFileSystem::inode_at(const std::string& path) const {
  std::string directory, name;
  split(path, &directory, &name);
  const Node* node = find_directory(directory);
  if (node == nullptr) return nullptr;
  auto found = node->entries.find(name);
  return found == node->entries.end() ? nullptr : found->second;
}

std::shared_ptr<MemoryFileSystem::Inode> MemoryFileSystem::new_inode(Inode::Kind kind) {
  auto inode = std::make_shared<Inode>();
  inode->kind = kind;
  // Numbers are not reused, so a file made again under an old name has a new identity, which the
  // identity checks rely on.
  inode->number = next_inode_++;
  return inode;
}

void MemoryFileSystem::changed(const std::string& key) {
  // Where a directory cannot be synced, its changes last at once; otherwise a crash could undo
  // them and the run would have no means to prevent it.
  if (cannot_sync_directory.count(key)) directory(key).synced = directory(key).entries;
}

void MemoryFileSystem::facts_at(const std::string& key, const std::string& name,
                                EntryFacts* facts) const {
  *facts = EntryFacts();
  const std::string path = joined(key, name);
  // Directories are looked up first because they have no inode, and inode_at() would report them
  // as missing.
  if (find_directory(path) != nullptr) {
    facts->kind = EntryFacts::DIRECTORY;
    facts->identity = identity_of(path);
    facts->link_count = 1;
    return;
  }
  std::shared_ptr<Inode> inode = inode_at(path);
  if (!inode) return;
  facts->kind = inode->kind == Inode::DEVICE ? EntryFacts::DEVICE_OR_PIPE : EntryFacts::REGULAR;
  facts->identity = {1, inode->number};
  facts->link_count = link_count(inode.get());
  facts->name_is_fixed = fixed_names.count(path) != 0;
}

uint64_t MemoryFileSystem::link_count(const Inode* inode) const {
  uint64_t count = 0;
  for (const auto& node : directories_) {
    // Counted afresh over all directories rather than stored, so renames and removals need no
    // bookkeeping. An unnamed, scratch or fully removed file has 0 links.
    for (const auto& entry : node.second.entries) count += entry.second.get() == inode;
  }
  return count;
}

bool MemoryFileSystem::take_capacity(size_t size) {
  if (size > write_capacity) {
    // Once a write does not fit, the disk stays full. From a capacity of 10, a write of 8 leaves
    // 2, a write of 5 then fails, and so does a later write of 1.
    write_capacity = 0;
    return false;
  }
  write_capacity -= size;
  return true;
}

void MemoryFileSystem::fail(const std::string& call, const std::string& path, int error, int skip,
                            int times) {
  // |call| may list several call names separated by blanks, and an empty |call| or |path| matches
  // any. The first |skip| matches go through and the next |times| fail; a negative |times| fails
  // all that follow.
  Fault fault;
  fault.call = call;
  fault.path = path;
  fault.error = error;
  fault.skip = skip;
  fault.times = times;
  faults.push_back(fault);
}

void MemoryFileSystem::fail_commit(const std::string& path) {
  // Lists the various calls that can put a new file in place, so a test need not know which one
  // the run picks. They share one counter, so only the first of them on |path| fails.
  fail("exchange rename_new replace replace_keeping_old write_at", path, EXDEV, 0, 1);
}

void MemoryFileSystem::fail_undo(const std::string& path) {
  // Skips one match so that the commit's own step can pass: when files are exchanged and then
  // exchanged back, the second exchange fails.
  fail("exchange replace remove_if_same write_at", path, EIO, 1, 1);
}

bool MemoryFileSystem::call_fails(const char* call, std::initializer_list<std::string> paths) {
  calls++;
  std::string line = std::to_string(calls) + " " + call;
  for (const std::string& path : paths) line += " " + path;
  int error = 0;
  // From this call number on everything fails, as for a run cut short: with 3, calls 1 and 2 go
  // through. Zero turns it off.
  if (stop_before_call > 0 && calls >= stop_before_call) error = EIO;
  for (Fault& fault : faults) {
    // The blanks on both sides make it match whole names, so "replace" does not match
    // "replace_keeping_old".
    if (!fault.call.empty() &&
        (" " + fault.call + " ").find(std::string(" ") + call + " ") == std::string::npos) {
      continue;
    }
    bool matches = fault.path.empty();
    for (const std::string& path : paths) matches = matches || path == fault.path;
    if (!matches) continue;
    // Counts matches even when another fault has already decided the call. With skip 1 and times
    // 2, the first match passes, the second and third fail, and the fourth passes.
    int seen = fault.seen++;
    if (seen < fault.skip || (fault.times >= 0 && seen >= fault.skip + fault.times)) continue;
    // When several faults meet on one call, the first in the list gives the error, and
    // stop_before_call goes before them all.
    if (error == 0) error = fault.error;
  }
  if (error != 0) line += " failed";
  call_log.push_back(line);
  // Clears errno when the call goes through, so callers must set their own error after this and
  // not before.
  errno = error;
  return error != 0;
}

void MemoryFileSystem::put(const std::string& path, const std::string& bytes) {
  std::string directory_name, name;
  split(path, &directory_name, &name);
  Node& node = directory(directory_name);
  // Makes a new inode even for an existing name, so open handles and other links keep the old
  // content. Name and bytes count as synced, ready to survive a crash.
  std::shared_ptr<Inode> inode = new_inode(Inode::REGULAR);
  inode->bytes = inode->synced = bytes;
  node.entries[name] = node.synced[name] = inode;
}

bool MemoryFileSystem::link(const std::string& path, const std::string& new_path) {
  std::shared_ptr<Inode> inode = inode_at(path);
  if (!inode) return false;
  std::string directory_name, name;
  split(new_path, &directory_name, &name);
  Node& node = directory(directory_name);
  // Both names share one inode, so a write through either shows under both and link_count() gives
  // 2. A file already at the new path loses that name.
  node.entries[name] = node.synced[name] = inode;
  return true;
}

void MemoryFileSystem::put_device(const std::string& path) {
  std::string directory_name, name;
  split(path, &directory_name, &name);
  Node& node = directory(directory_name);
  node.entries[name] = node.synced[name] = new_inode(Inode::DEVICE);
}

void MemoryFileSystem::make_write_only(const std::string& path) {
  std::shared_ptr<Inode> inode = inode_at(path);
  if (inode) inode->readable = false;
}

void MemoryFileSystem::set_owner(const std::string& path, long owner, unsigned mode) {
  std::shared_ptr<Inode> inode = inode_at(path);
  if (!inode) return;
  inode->owner = owner;
  inode->mode = mode;
}

bool MemoryFileSystem::exists(const std::string& path) const { return inode_at(path) != nullptr; }

std::string MemoryFileSystem::bytes(const std::string& path) const {
  std::shared_ptr<Inode> inode = inode_at(path);
  // A missing file and an empty one both read as an empty string; exists() tells them apart.
  return inode ? inode->bytes : std::string();
}

std::map<std::string, std::string> MemoryFileSystem::files() const {
  std::map<std::string, std::string> found;
  for (const auto& node : directories_) {
    for (const auto& entry : node.second.entries) {
      if (entry.second->kind == Inode::REGULAR) {
        // Devices are left out, and a file with two links is listed under each of its names.
        found[joined(node.first, entry.first)] = entry.second->bytes;
      }
    }
  }
  return found;
}

std::vector<std::string> MemoryFileSystem::names(const std::string& directory_name) const {
  std::vector<std::string> found;
  const Node* node = find_directory(directory_key(directory_name));
  if (node == nullptr) return found;
  for (const auto& entry : node->entries) found.push_back(entry.first);
  return found;
}

std::string MemoryFileSystem::device_output(const std::string& path) const { return bytes(path); }

FileIdentity MemoryFileSystem::identity_at(const std::string& path) const {
  std::shared_ptr<Inode> inode = inode_at(path);
  if (!inode) return FileIdentity();
  return {1, inode->number};
}

FileIdentity MemoryFileSystem::identity_of(const std::string& directory_name) {
  FileIdentity identity;
  identity.device = 2;
  // Follows from the path alone, so it is the same after a restart and for a directory that does
  // not exist. The lowest bit is set because an inode of 0 stands for no file.
  identity.inode = std::hash<std::string>()(directory_key(directory_name)) | 1;
  return identity;
}

void MemoryFileSystem::crash(Lost lost) {
  // Names are settled first, since the second pass visits the files that the surviving names lead
  // to. A file synced and then renamed, but without a directory sync, returns under its old name
  // when names are lost.
  for (auto& node : directories_) {
    if (lost == Lost::UNSYNCED_BYTES) {
      // The side that is kept is copied over the synced one, so that a second crash starts from
      // the state this one left.
      node.second.synced = node.second.entries;
    } else {
      node.second.entries = node.second.synced;
    }
  }
  for (auto& node : directories_) {
    for (auto& entry : node.second.entries) {
      Inode* inode = entry.second.get();
      // What a device has received is already out, so a crash does not take it back.
      if (inode->kind != Inode::REGULAR) continue;
      if (lost == Lost::UNSYNCED_NAMES) {
        inode->synced = inode->bytes;
      } else {
        inode->bytes = inode->synced;
      }
    }
  }
  restart();
}

// Only the process ends here: names and bytes that were never synced stay, as the system still has
// them.
void MemoryFileSystem::kill() { restart(); }

void MemoryFileSystem::restart() {
  // Makes the handles of the ended run stale. Call numbers start again at 1 and planned faults are
  // dropped, while call_log and the remaining capacity carry over.
  generation_++;
  calls = 0;
  stop_before_call = 0;
  faults.clear();
}

std::unique_ptr<InputFile> MemoryFileSystem::open_input(const char* path) {
  log.push_back(std::string("read ") + path);
  if (call_fails("open_input", {path})) return nullptr;
  std::shared_ptr<Inode> inode = inode_at(path);
  if (!inode || refused.count(path)) {
    // An empty path needs its own test, because directory_key() turns it into ".", which exists
    // and would give EISDIR.
    errno = find_directory(directory_key(path)) != nullptr && path[0] != '\0' ? EISDIR : ENOENT;
    return nullptr;
  }
  if (!inode->readable) {
    errno = EACCES;
    return nullptr;
  }
  // The input gets a copy of the bytes, so it goes on reading the old content when the file is
  // rewritten afterwards.
  auto file = std::make_unique<MemoryInputFile>(inode->bytes);
  file->set_identity({1, inode->number});
  auto failing = failing_reads.find(path);
  if (failing != failing_reads.end()) file->fail_at(failing->second);
  return file;
}

bool MemoryFileSystem::find_name_ignoring_case(const char* path, char* found, size_t size) {
  std::string parent, name;
  split(path, &parent, &name);
  const Node* node = find_directory(parent);
  if (node == nullptr) return false;
  size_t slash = std::string(path).find_last_of('/');
  // Keeps the directory part as the caller spelled it; only the last part of the path is matched
  // without regard to case.
  std::string prefix = slash == std::string::npos ? "" : std::string(path, slash + 1);
  for (const auto& entry : node->entries) {
    std::string file = prefix + entry.first;
    // The 1 is for the closing zero byte. A name too long for the buffer is passed over and the
    // search goes on, so |found| never holds a shortened path.
    if (file.size() + 1 > size || !equal_ignoring_case(entry.first, name.c_str())) continue;
    memcpy(found, file.c_str(), file.size() + 1);
    return true;
  }
  return false;
}

void MemoryFileSystem::hold_signals() {
  log.push_back("hold");
  // Put in both logs to show its order among the calls, but not numbered, so it does not shift
  // stop_before_call.
  call_log.push_back("hold");
  signals_held = true;
}

void MemoryFileSystem::release_signals() {
  log.push_back("release");
  call_log.push_back("release");
  signals_held = false;
}

void MemoryFileSystem::pause(int) {
  // No time passes. Each pause takes one off every positive count, so a test sets how many waits a
  // lock or a file in use lasts.
  log.push_back("pause");
  for (auto& lock : busy_locks) {
    if (lock.second > 0) lock.second--;
  }
  for (auto& held : files_in_use) {
    if (held.second > 0) held.second--;
  }
}

bool MemoryFileSystem::resolve_output(const char* path, ResolvedOutput* resolved) {
  log.push_back(std::string("write ") + path);
  if (call_fails("resolve_output", {path})) return false;
  if (path[0] == '\0') return fail_with_errno(ENOENT);
  if (refused.count(path)) return fail_with_errno(EACCES);
  std::string directory_name, name;
  split(path, &directory_name, &name);
  // Catches paths that can only mean a directory, such as "a/" or "..", as well as names of known
  // directories. |resolved| is still untouched at this point.
  if (name.empty() || name == "." || name == ".." ||
      find_directory(joined(directory_name, name)) != nullptr) {
    return fail_with_errno(EISDIR);
  }
  // Opening the Dir creates the parent when it is missing, so an output in an unknown directory
  // resolves.
  resolved->directory = std::make_unique<Dir>(this, directory_name);
  facts_at(directory_name, name, &resolved->facts);
  resolved->name = name;
  resolved->stream.reset();
  return true;
}

std::vector<std::string> MemoryFileSystem::temporary_directories() {
  return system_temporary_directories;
}

std::unique_ptr<PlainFile> MemoryFileSystem::open_scratch(const char* directory) {
  if (call_fails("open_scratch", {directory})) return nullptr;
  // The inode gets no name, so the file is gone once its handle is. Its unnamed_in_ stays empty,
  // and name_unnamed() therefore refuses it.
  return std::make_unique<File>(this, new_inode(Inode::REGULAR), joined(directory, "(scratch)"),
                                true, true);
}

std::unique_ptr<Directory> MemoryFileSystem::open_directory(const char* path) {
  std::string key = directory_key(path);
  // The fault is matched against the normalised key, so one planned for "a" also meets a call with
  // "./a/".
  if (call_fails("open_directory", {key})) return nullptr;
  return std::make_unique<Dir>(this, key);
}

Locks* MemoryFileSystem::locks() { return locks_.get(); }
