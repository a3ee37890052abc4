/*
 * Keeps two runs from working on the same directories at once, through lock files.
 * take_bulletin_locks() drives it: open() gathers the lock files of the configuration's directory
 * and the bulletins' directories, try_take_all() tries to take them together, and while another
 * run holds one the attempt is repeated until the wait is used up. A directory can have two locks,
 * one inside it and one in the user's own lock directory, named after the directory's identity. A
 * null |screen| marks a command that just looks: it makes no lock files and records no holder in
 * them.
 */
#include "board/bulletin_locks.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "board/diagnostics.h"
#include "config/config_check.h"
#include "config/none_text.h"
#include "platform/console.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"

namespace {

// Why the lock file (or the lock directory) at |path| cannot be used.
std::string refusal(const LockOpening& opening, const char* what, const std::string& path) {
  std::string shown = visible_system_text(path);
  switch (opening.outcome) {
    case LockOpening::Outcome::LINK:
      return format_text(
          "the %s %s is a link; it is never followed, so that nobody can point "
          "the lock elsewhere (remove the link)",
          what, shown.c_str());
    case LockOpening::Outcome::OTHER_OWNER: {
      // Windows names no owner by number.
      std::string owner =
          opening.owner >= 0 ? format_text("user %ld", opening.owner) : "another user";
      return format_text(
          "the %s %s belongs to %s, not to this user; a lock that another user can "
          "hold could stop every run (remove it, or run as that user)",
          what, shown.c_str(), owner.c_str());
    }
    case LockOpening::Outcome::OTHER_NAMES:
      return format_text(
          "the %s %s has other names (hard links): it may be another file under a name "
          "of its own, so it is never written to (remove that name)",
          what, shown.c_str());
    case LockOpening::Outcome::NOT_A_FILE:
      return format_text("the %s %s is not a %s", what, shown.c_str(),
                         strcmp(what, "lock directory") == 0 ? "directory" : "regular file");
    // These outcomes get no sentence of their own and end in the system's text for |opening.error|
    // below.
    case LockOpening::Outcome::OPENED:
    case LockOpening::Outcome::NO_NEW_FILE:
    case LockOpening::Outcome::FAILED:
      break;
  }
  return format_text("cannot open the %s %s: %s", what, shown.c_str(), strerror(opening.error));
}

}  // namespace

// Takes decimal digits and nothing else: "", "-5", " 5" and "10s" each give the default with a
// warning. A null setting (the variable is not set) gives the default without one. |*warning| is
// written for a bad setting alone, which lock_wait_seconds() relies on.
int parse_lock_wait(const char* setting, std::string* warning) {
  if (setting == nullptr) return DEFAULT_LOCK_WAIT_SECONDS;
  const char* digits = setting;
  while (*digits >= '0' && *digits <= '9') digits++;
  long long seconds = -1;
  // The limit of six digits comes before the conversion, so atoll() cannot overflow. -1 stays as
  // the mark of a bad setting and fails the range test below.
  if (*setting != '\0' && *digits == '\0' && digits - setting <= 6) seconds = atoll(setting);
  if (seconds >= 0 && seconds <= MAX_LOCK_WAIT_SECONDS) return static_cast<int>(seconds);
  *warning = format_text(
      "KELDARAN_LOCK_WAIT %s is not a number of seconds from 0 to %d; the run "
      "waits %d seconds",
      quoted_system_text(setting).c_str(), MAX_LOCK_WAIT_SECONDS, DEFAULT_LOCK_WAIT_SECONDS);
  return DEFAULT_LOCK_WAIT_SECONDS;
}

int lock_wait_seconds(Messages* messages, bool at_once) {
  std::string warning;
  int seconds = parse_lock_wait(getenv("KELDARAN_LOCK_WAIT"), &warning);
  if (warning.empty()) return seconds;
  if (at_once) {
    write_standard_error_text("keldaran: " + warning + "\n");
  } else {
    // The warning quotes the environment's text, which may hold a '%', so it is passed as an
    // argument and not as the format.
    messages->add("%s", warning.c_str());
  }
  return seconds;
}

std::string seconds_text(long seconds) {
  return format_text("%ld %s", seconds, seconds == 1 ? "second" : "seconds");
}

namespace {

// Devices, pipes and the standard streams (/dev/stdout, /dev/fd/1, even
// when they stand for a regular file) are written directly: their
// directories take no lock.
bool takes_no_lock(const char* path) {
  // This compares the path as spelt. A device or pipe under another name passes here and is caught
  // in open() by the kind of its directory entry.
  return path == nullptr || path[0] == '\0' || is_none_path(path) ||
         strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/proc/", 6) == 0;
}

}  // namespace

// Opens the lock files without locking them; try_take_all() does that. Stops at the first refusal,
// with the reason in |*problem|. With |make|, missing lock files are made and the bulletins'
// directories are kept for take_output_directory().
bool BulletinLocks::open(const char* config_path, const char* const* paths, int count, bool make,
                         std::string* problem) {
  if (!takes_no_lock(config_path)) {
    PathFacts facts = probe_path_kind(config_path);
    // Opened as the commit record opens it, so that the lock is where the
    // record is.
    std::unique_ptr<Directory> directory =
        facts.exists && !facts.is_regular ? nullptr
                                          : file_system_->open_directory(facts.directory.c_str());
    if (directory && !open_in(std::move(directory), facts.directory, make, problem)) return false;
  }
  for (int i = 0; i < count; i++) {
    const char* path = paths[i];
    if (takes_no_lock(path)) continue;
    std::string name;
    std::unique_ptr<Directory> directory = file_system_->open_directory_of(path, &name);
    // A directory that cannot be opened is no failure here: it takes no lock, and
    // take_output_directory() later gives null for it.
    if (!directory) continue;
    EntryFacts::Kind kind = EntryFacts::NONE;
    // A bulletin that does not exist yet has kind NONE and still gets its directory locked, as
    // does one whose kind cannot be told.
    if (!name.empty() && directory->kind(name.c_str(), &kind) &&
        (kind == EntryFacts::DEVICE_OR_PIPE || kind == EntryFacts::OTHER)) {
      continue;
    }
    // The run's output goes on from the directory locked, not from a walk
    // of its own: a second handle where this one keeps the lock files, the
    // directory itself where another handle of it does.
    if (make) {
      // Sized to |count| so that an index here is the bulletin's index in |paths|; the entries of
      // bulletins that take no lock stay null.
      if (output_directories_.size() < static_cast<size_t>(count)) {
        output_directories_.resize(static_cast<size_t>(count));
      }
      // This must be asked before open_in(), which adds the identity. For "out/A" and "out/B", A
      // finds "out" new and keeps a duplicate while open_in() gets the handle; B finds it seen and
      // keeps its own handle.
      bool seen = std::find(identities_.begin(), identities_.end(), directory->identity()) !=
                  identities_.end();
      if (seen) {
        output_directories_[i] = {std::move(directory), name};
        continue;
      }
      output_directories_[i] = {directory->duplicate(), name};
    }
    if (!open_in(std::move(directory), path_directory(path), make, problem)) {
      return false;
    }
  }
  // Locks inside the directories come first, then those in the user's lock directory, each group
  // by path. Runs that name the same directories in different orders thus try them in the same
  // order.
  std::sort(files_.begin(), files_.end(),
            [](const Held& a, const Held& b) { return a.own != b.own ? !a.own : a.path < b.path; });
  return true;
}

// Hands over the directory of bulletin |i|, counted as in open()'s |paths|. The handle is moved
// out, so a second call gives null. For an index out of range |*name| is left as it was.
std::unique_ptr<Directory> BulletinLocks::take_output_directory(int i, std::string* name) {
  if (i < 0 || static_cast<size_t>(i) >= output_directories_.size()) return nullptr;
  *name = output_directories_[i].second;
  return std::move(output_directories_[i].first);
}

// Opens the user's lock directory once for all the directories. True does not mean that there is
// one: a command that looks may find none made, and |user_directory_| is then null, which
// open_in() checks before using it.
bool BulletinLocks::open_user_directory(bool make, std::string* problem) {
  if (user_directory_opened_) return true;
  LockOpening made = locks_->user_directory(make, &user_directory_, &user_directory_path_);
  if (made.outcome == LockOpening::Outcome::OPENED) {
    user_directory_opened_ = true;
    return true;
  }
  user_directory_.reset();
  // Without |make|, no run has made it yet: there is nothing to hold.
  if (!make && made.outcome == LockOpening::Outcome::FAILED && made.error == ENOENT) {
    user_directory_opened_ = true;
    return true;
  }
  *problem = refusal(made, "lock directory",
                     user_directory_path_.empty() ? "of this user" : user_directory_path_);
  return false;
}

bool BulletinLocks::open_in(std::unique_ptr<Directory> directory, const std::string& shown,
                            bool make, std::string* problem) {
  FileIdentity identity = directory->identity();
  // Directories are compared by identity and not by path, so "out" and "./out" share one set of
  // locks.
  if (std::find(identities_.begin(), identities_.end(), identity) != identities_.end()) {
    return true;
  }
  identities_.push_back(identity);
  // For a command that looks, a lock file that does not exist means that there is no lock to wait
  // for, so it is passed over.
  auto missing = [make](const LockOpening& opening) {
    return !make && opening.outcome == LockOpening::Outcome::FAILED && opening.error == ENOENT;
  };
  LockOpening opening = locks_->open(directory.get(), LOCK_FILE_NAME, make);
  if (opening.outcome == LockOpening::Outcome::OPENED) {
    // The raw pointer stays valid because |directory| is moved into |directories_| below, which
    // keeps the object itself in place. On the refusal below nothing has been added to |files_|.
    files_.push_back({absolute_path(joined_path(shown, LOCK_FILE_NAME).c_str()), directory.get(),
                      LOCK_FILE_NAME, false, std::move(opening.file)});
  } else if (opening.outcome != LockOpening::Outcome::NO_NEW_FILE && !missing(opening)) {
    *problem =
        refusal(opening, "lock file", absolute_path(joined_path(shown, LOCK_FILE_NAME).c_str()));
    return false;
  }
  directories_.push_back(std::move(directory));
  if (!open_user_directory(make, problem)) return false;
  // Without a user's lock directory, the lock inside the directory, if there was one, is all there
  // is.
  if (!user_directory_) return true;
  // Device 2049 and inode 131 give "dir-0000000000000801-0000000000000083.lock". The name depends
  // on the identity alone, so it is the same however the directory was reached.
  std::string name =
      format_text("dir-%016" PRIx64 "-%016" PRIx64 ".lock", identity.device, identity.inode);
  std::string path = joined_path(user_directory_path_, name.c_str());
  opening = locks_->open(user_directory_.get(), name.c_str(), make);
  if (missing(opening)) return true;
  // NO_NEW_FILE is a refusal here, while inside the board's directory it just leaves out that
  // lock.
  if (opening.outcome != LockOpening::Outcome::OPENED) {
    *problem = refusal(opening, "lock file", path);
    return false;
  }
  files_.push_back({path, user_directory_.get(), name, true, std::move(opening.file)});
  return true;
}

namespace {

// Makes sure the lock just taken on |*file| (the lock file |name| in
// |directory|) is on the file its name names: while the name names another
// file (or none), a run that opens the name is not kept out, so the name
// is opened and locked anew, a few times at most. TAKEN, BUSY, or FAILED
// with the reason in |*problem|.
RunLockFile::Take take_anew(Locks* locks, Directory* directory, const std::string& name,
                            const std::string& path, std::unique_ptr<RunLockFile>* file,
                            std::string* problem) {
  constexpr int TRIES = 3;
  // A lock taken in one round is checked at the start of the next, and the last one after the
  // loop. That makes four checks for three reopenings, hence TRIES + 1 in the message.
  for (int tries = 0; tries < TRIES; tries++) {
    if ((*file)->still_at_its_name()) return RunLockFile::Take::TAKEN;
    (*file)->release();
    LockOpening opening = locks->open(directory, name.c_str(), true);
    if (opening.outcome != LockOpening::Outcome::OPENED) {
      if (problem != nullptr) *problem = refusal(opening, "lock file", path);
      return RunLockFile::Take::FAILED;
    }
    *file = std::move(opening.file);
    RunLockFile::Take take = (*file)->try_take();
    if (take == RunLockFile::Take::FAILED && problem != nullptr) {
      *problem = format_text("cannot lock %s: %s", visible_system_text(path).c_str(),
                             strerror(errno != 0 ? errno : EIO));
    }
    // BUSY means that another run already holds the file now at that name; |*file| is that new
    // file, so the caller's next attempt starts from it.
    if (take != RunLockFile::Take::TAKEN) return take;
  }
  if ((*file)->still_at_its_name()) return RunLockFile::Take::TAKEN;
  (*file)->release();
  if (problem != nullptr) {
    *problem = format_text(
        "the lock file %s was replaced each time it was locked (%d times); someone who may "
        "write its directory keeps changing it",
        visible_system_text(path).c_str(), TRIES + 1);
  }
  return RunLockFile::Take::FAILED;
}

}  // namespace

// Makes one attempt at the whole set, without waiting. On BUSY or FAILED the locks taken so far
// are let go. TAKEN can still leave out files that could not be locked; unlockable() lists those.
// |record| is set for a run, which also checks that each lock file is still at its name.
RunLockFile::Take BulletinLocks::try_take_all(std::string* busy, long* holder, bool record,
                                              std::string* problem) {
  for (size_t i = 0; i < files_.size(); i++) {
    Held& held = files_[i];
    // Cleared at each attempt, so that unlockable() tells of the latest one.
    held.lock_error = 0;
    RunLockFile::Take take = held.file->try_take();
    if (take == RunLockFile::Take::TAKEN && record) {
      take = take_anew(locks_, held.directory, held.name, held.path, &held.file, problem);
      // Unlike a first try_take() that fails, which is tolerated below, this ends the attempt: the
      // lock file at that name cannot be relied on.
      if (take == RunLockFile::Take::FAILED) {
        for (size_t j = 0; j < i; j++) files_[j].file->release();
        return take;
      }
    }
    if (take == RunLockFile::Take::TAKEN) continue;
    if (take == RunLockFile::Take::FAILED) {
      // Where the file system has no locks, the run goes on without this
      // one, as it would on a system without any.
      held.lock_error = errno != 0 ? errno : EIO;
      continue;
    }
    *busy = held.path;
    *holder = held.file->holder();
    // Those taken are let go of again, so that two runs that each wait for
    // a lock the other holds never hold each other up.
    for (size_t j = 0; j < i; j++) files_[j].file->release();
    return take;
  }
  if (!record) return RunLockFile::Take::TAKEN;
  // The process number is written once the whole set is through, so an attempt that backs off
  // leaves no number behind. Files without a lock are not written to.
  long process_id = locks_->process_id();
  for (Held& held : files_) {
    if (held.lock_error == 0) held.file->record_holder(process_id);
  }
  return RunLockFile::Take::TAKEN;
}

std::vector<std::pair<std::string, int>> BulletinLocks::unlockable() const {
  std::vector<std::pair<std::string, int>> found;
  for (const Held& held : files_) {
    if (held.lock_error != 0) found.emplace_back(held.path, held.lock_error);
  }
  return found;
}

void BulletinLocks::release_all() {
  for (Held& held : files_) held.file->release();
}

std::vector<std::string> BulletinLocks::paths() const {
  std::vector<std::string> paths;
  for (const Held& held : files_) paths.push_back(held.path);
  return paths;
}

// Answers in the order of paths(): 0 for a free lock, -1 for one that could not be tried,
// otherwise what holder() tells. A free lock is taken for a moment to find out, then let go.
std::vector<long> BulletinLocks::holders() {
  std::vector<long> holders;
  for (Held& held : files_) {
    RunLockFile::Take take = held.file->try_take();
    if (take == RunLockFile::Take::TAKEN) held.file->release();
    holders.push_back(take == RunLockFile::Take::TAKEN  ? 0
                      : take == RunLockFile::Take::BUSY ? held.file->holder()
                                                        : -1);
  }
  return holders;
}

namespace {

// "2.5 seconds", "1 second": how long a wait of |milliseconds| took.
std::string waited_text(long milliseconds) {
  if (milliseconds % 1000 == 0) return seconds_text(milliseconds / 1000);
  // The rest is cut to tenths: 2500 gives "2.5 seconds". Waits grow in steps of 100 ms, so nothing
  // is lost.
  return format_text("%ld.%ld seconds", milliseconds / 1000, milliseconds % 1000 / 100);
}

std::string holder_text(long holder) {
  return holder > 0 ? format_text("another run (process %ld)", holder) : "another run";
}

}  // namespace

// On success the locks are still held, for a command that looks as well; letting go is left to the
// caller. On failure the reason is in |messages|.
bool take_bulletin_locks(FileSystem* file_system, LockScreen* screen, Messages* messages,
                         const char* config_path, const char* const* paths, int count,
                         int wait_seconds, BulletinLocks* locks) {
  constexpr int PAUSE_MS = 100;
  std::string location = config_location(config_path, 0);
  std::string problem;
  if (!locks->open(config_path, paths, count, screen != nullptr, &problem)) {
    messages->add("%s%s", location.c_str(), problem.c_str());
    if (screen != nullptr) screen->show_failure();
    return false;
  }
  std::string busy;
  long holder = 0;
  RunLockFile::Take take = locks->try_take_all(&busy, &holder, screen != nullptr, &problem);
  long waited_ms = 0;
  if (take == RunLockFile::Take::BUSY) {
    if (screen != nullptr) {
      screen->show_wait();
    } else {
      // Without a screen, the sysop still sees at once why nothing happens.
      write_standard_error_text(format_text("keldaran: %swaiting for %s to end\n", location.c_str(),
                                            holder_text(holder).c_str()));
    }
    // Multiplied as long: a setting of six digits gives at most 999,999,000, which fits even 32
    // bits.
    const long wait_ms = wait_seconds * 1000L;
    // Time is counted in pauses, not by a clock: 2 seconds allow 20 more attempts after the first.
    // With 0 seconds the loop is skipped and the first BUSY is final.
    while (take == RunLockFile::Take::BUSY && waited_ms < wait_ms) {
      file_system->pause(PAUSE_MS);
      waited_ms += PAUSE_MS;
      long now = 0;
      take = locks->try_take_all(&busy, &now, screen != nullptr, &problem);
      // The attempt that succeeds leaves |now| at 0, and a busy one may not know the number; the
      // last known holder is kept for the messages.
      if (now > 0) holder = now;
    }
    if (take == RunLockFile::Take::BUSY) {
      messages->add(
          "%sgave up after waiting %s for %s to let go of the lock file %s "
          "(KELDARAN_LOCK_WAIT sets how long)",
          location.c_str(), seconds_text(wait_seconds).c_str(), holder_text(holder).c_str(),
          visible_system_text(busy).c_str());
      if (screen != nullptr) screen->show_failure();
      return false;
    }
    // After FAILED the wait is not cleared here, since show_failure() follows below.
    if (screen != nullptr && take != RunLockFile::Take::FAILED) screen->clear_wait();
  }
  // This comes from a run's check of a lock file at its name, which has set |problem|.
  if (take == RunLockFile::Take::FAILED) {
    messages->add("%s%s", location.c_str(), problem.c_str());
    if (screen != nullptr) screen->show_failure();
    return false;
  }
  for (const auto& [path, error] : locks->unlockable()) {
    messages->add("%scannot lock %s: %s; the run goes on without that lock", location.c_str(),
                  visible_system_text(path).c_str(), strerror(error));
  }
  if (waited_ms > 0) {
    messages->add("%swaited %s for %s to let go of the lock file %s", location.c_str(),
                  waited_text(waited_ms).c_str(), holder_text(holder).c_str(),
                  visible_system_text(busy).c_str());
  }
  return true;
}
