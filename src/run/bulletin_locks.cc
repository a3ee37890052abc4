/*
 * Keeps two runs from writing bulletins in the same directory at once, by way of one lock file for
 * each distinct directory. BulletinLocks::open() must come first: it turns the paths into the
 * sorted list files_, which the other methods work on. try_take_all() then takes the whole list
 * or, when one lock is busy, none of it. take_bulletin_locks() drives both, repeats the attempt
 * until the wait is used up, and reports through the messages and the console. Without a console
 * it neither makes lock files nor records itself as their holder.
 */
#include "run/bulletin_locks.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "config/config_check.h"
#include "config/none_text.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"
#include "run/console_screens.h"
#include "run/diagnostics.h"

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
    case LockOpening::Outcome::NOT_A_FILE:
      return format_text("the %s %s is not a %s", what, shown.c_str(),
                         strcmp(what, "lock directory") == 0 ? "directory" : "regular file");
    case LockOpening::Outcome::OPENED:
    case LockOpening::Outcome::NO_NEW_FILE:
    case LockOpening::Outcome::FAILED:
      break;
  }
  // Only the outcomes that carry an errno worth showing get here; the ones above are explained in
  // words instead.
  return format_text("cannot open the %s %s: %s", what, shown.c_str(), strerror(opening.error));
}

}  // namespace

// An unset variable gives the default silently, while a set but unusable one, the empty string
// included, gives the default and a warning. "0" is valid and means a single attempt without
// waiting.
int parse_lock_wait(const char* setting, std::string* warning) {
  if (setting == nullptr) return DEFAULT_LOCK_WAIT_SECONDS;
  const char* digits = setting;
  while (*digits >= '0' && *digits <= '9') digits++;
  long long seconds = -1;
  // The digit limit keeps atoll() within range. It counts leading zeros too, so "0000005" is
  // refused although its value is 5; "12x" is refused because the scan stops before the end.
  if (*setting != '\0' && *digits == '\0' && digits - setting <= 6) seconds = atoll(setting);
  if (seconds >= 0 && seconds <= MAX_LOCK_WAIT_SECONDS) return static_cast<int>(seconds);
  *warning = format_text(
      "KELDARAN_LOCK_WAIT %s is not a number of seconds from 0 to %d; the run "
      "waits %d seconds",
      quoted_system_text(setting).c_str(), MAX_LOCK_WAIT_SECONDS, DEFAULT_LOCK_WAIT_SECONDS);
  return DEFAULT_LOCK_WAIT_SECONDS;
}

std::string seconds_text(long seconds) {
  return format_text("%ld %s", seconds, seconds == 1 ? "second" : "seconds");
}

// Returns false with |problem| set as soon as one lock file cannot be used. Paths that need no
// lock are passed over, so success may leave files_ empty.
bool BulletinLocks::open(const char* const* paths, int count, bool make, std::string* problem) {
  for (int i = 0; i < count; i++) {
    const char* path = paths[i];
    if (path == nullptr || path[0] == '\0' || is_none_path(path)) continue;
    // Devices, pipes and the standard streams (/dev/stdout, /dev/fd/1, even
    // when they stand for a regular file) are written directly.
    if (strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/proc/", 6) == 0) continue;
    // A path where nothing stands yet still counts, since its directory is what gets locked; only
    // an existing entry that is neither a file nor a directory is skipped.
    PathFacts facts = probe_path(path);
    if (facts.exists && !facts.is_regular && !facts.is_directory) continue;
    if (!open_in(facts.directory, make, problem)) return false;
  }
  // Sorting gives runs one order of taking whatever the order of their arguments. paths() and
  // holders() both follow it, so their entries match by index.
  std::sort(files_.begin(), files_.end(),
            [](const Held& a, const Held& b) { return a.path < b.path; });
  return true;
}

bool BulletinLocks::open_in(const std::string& directory, bool make, std::string* problem) {
  FileIdentity identity;
  // A directory that cannot be reached takes no bulletin either: opening
  // the bulletin fails and says why.
  if (!locks_->directory_identity(directory, &identity)) return true;
  // Compared by identity, not by text, so "out" and "./out" share one lock and the run does not
  // meet itself as a rival.
  if (std::find(directories_.begin(), directories_.end(), identity) != directories_.end()) {
    return true;
  }
  directories_.push_back(identity);
  std::string path = joined_path(directory, LOCK_FILE_NAME);
  LockOpening opening = locks_->open(directory, LOCK_FILE_NAME, make);
  // |opening| is captured by reference, so the same test serves again after the second open below
  // has replaced it.
  auto missing = [&] {
    return !make && opening.outcome == LockOpening::Outcome::FAILED && opening.error == ENOENT;
  };
  // Without |make|, the lock file may as well be in the user's directory.
  if (opening.outcome == LockOpening::Outcome::NO_NEW_FILE || missing()) {
    std::string own;
    LockOpening made = locks_->user_directory(make, &own);
    // When nothing may be made and the user's directory is absent too, no lock file exists to be
    // held, which is not an error.
    if (!make && made.outcome == LockOpening::Outcome::FAILED && made.error == ENOENT) return true;
    if (made.outcome != LockOpening::Outcome::OPENED) {
      *problem = refusal(made, "lock directory", own.empty() ? "of this user" : own);
      return false;
    }
    // The name comes from the directory's identity, so every spelling of its path leads to the
    // same file: device 7 and inode 9 give "dir-0000000000000007-0000000000000009.lock".
    std::string name =
        format_text("dir-%016" PRIx64 "-%016" PRIx64 ".lock", identity.device, identity.inode);
    path = joined_path(own, name.c_str());
    opening = locks_->open(own, name.c_str(), make);
    if (missing()) return true;
  }
  if (opening.outcome != LockOpening::Outcome::OPENED) {
    *problem = refusal(opening, "lock file", absolute_path(path.c_str()));
    return false;
  }
  // Absolute, so that the sort does not depend on how a path was typed. From here on files_ owns
  // the open file.
  files_.push_back({absolute_path(path.c_str()), std::move(opening.file)});
  return true;
}

// Returns TAKEN or BUSY, never FAILED: a lock that fails is noted in lock_error and passed over.
// |busy| and |holder| are written only for BUSY, which take_bulletin_locks() relies on for its
// messages.
RunLockFile::Take BulletinLocks::try_take_all(std::string* busy, long* holder, bool record) {
  for (size_t i = 0; i < files_.size(); i++) {
    // The wait loop calls this repeatedly, so an error from an earlier attempt must not linger.
    files_[i].lock_error = 0;
    RunLockFile::Take take = files_[i].file->try_take();
    if (take == RunLockFile::Take::TAKEN) continue;
    if (take == RunLockFile::Take::FAILED) {
      // Where the file system has no locks, the run goes on without this
      // one, as it would on a system without any.
      files_[i].lock_error = errno != 0 ? errno : EIO;
      continue;
    }
    *busy = files_[i].path;
    *holder = files_[i].file->holder();
    // Those taken are let go of again, so that two runs that each wait for
    // a lock the other holds never hold each other up.
    for (size_t j = 0; j < i; j++) files_[j].file->release();
    // If the third of three locks is busy, the first two have been released by now, and the next
    // attempt starts again from the first.
    return take;
  }
  if (!record) return RunLockFile::Take::TAKEN;
  long process_id = locks_->process_id();
  // Done only once the whole list is through, so a run that got just some of the locks never names
  // itself as their holder.
  for (Held& held : files_) {
    if (held.lock_error == 0) held.file->record_holder(process_id);
  }
  return RunLockFile::Take::TAKEN;
}

// Reflects the latest try_take_all(), which resets the errors as it goes; before any attempt it
// has nothing to tell.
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

// One entry per lock file, in the order of paths(): 0 when it is free, -1 when the attempt failed,
// otherwise what holder() reports. Finding out means taking a free lock for a moment, so each is
// released at once.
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
  // Tenths are cut, not rounded: 2500 gives "2.5 seconds". Waits grow in steps of 100 ms, so
  // nothing is lost.
  return format_text("%ld.%ld seconds", milliseconds / 1000, milliseconds % 1000 / 100);
}

std::string holder_text(long holder) {
  return holder > 0 ? format_text("another run (process %ld)", holder) : "another run";
}

}  // namespace

// True means the run may go on, with the locks left held in |locks|, even if some could not be
// locked at all; false means a lock file was unusable or the wait ran out, and a message says
// which.
bool take_bulletin_locks(FileSystem* file_system, Console* console, Messages* messages,
                         const char* config_path, const char* const* paths, int count,
                         int wait_seconds, BulletinLocks* locks) {
  constexpr int PAUSE_MS = 100;
  std::string location = config_location(config_path, 0);
  std::string problem;
  if (!locks->open(paths, count, console != nullptr, &problem)) {
    messages->add("%s%s", location.c_str(), problem.c_str());
    if (console != nullptr) show_lock_failure(console, config_path);
    return false;
  }
  std::string busy;
  long holder = 0;
  // The first attempt comes before any screen or notice, so a run that meets no other shows
  // nothing.
  RunLockFile::Take take = locks->try_take_all(&busy, &holder, console != nullptr);
  long waited_ms = 0;
  if (take == RunLockFile::Take::BUSY) {
    if (console != nullptr) {
      show_lock_wait(console, config_path);
    } else {
      // Without a screen, the sysop still sees at once why nothing happens.
      write_standard_error_text(format_text("keldaran: %swaiting for %s to end\n", location.c_str(),
                                            holder_text(holder).c_str()));
    }
    const long wait_ms = wait_seconds * 1000L;
    // Time is counted by the pauses asked for, not by a clock: 2 seconds allow 20 pauses, each
    // followed by an attempt. With 0 the loop is skipped and the run gives up at once.
    while (take == RunLockFile::Take::BUSY && waited_ms < wait_ms) {
      file_system->pause(PAUSE_MS);
      waited_ms += PAUSE_MS;
      // Kept apart from |holder| because a later attempt may succeed or find no process number;
      // the last known one must survive for the messages.
      long now = 0;
      take = locks->try_take_all(&busy, &now, console != nullptr);
      if (now > 0) holder = now;
    }
    if (take == RunLockFile::Take::BUSY) {
      messages->add(
          "%sgave up after waiting %s for %s to let go of the lock file %s "
          "(KELDARAN_LOCK_WAIT sets how long)",
          location.c_str(), seconds_text(wait_seconds).c_str(), holder_text(holder).c_str(),
          visible_system_text(busy).c_str());
      if (console != nullptr) show_lock_failure(console, config_path);
      return false;
    }
    // Reached only after a wait that ended well; giving up has already shown its own screen and
    // returned.
    if (console != nullptr) clear_lock_wait(console);
  }
  for (const auto& [path, error] : locks->unlockable()) {
    messages->add("%scannot lock %s: %s; the run goes on without that lock", location.c_str(),
                  visible_system_text(path).c_str(), strerror(error));
  }
  // |busy| still names the last file waited for, since a successful attempt leaves it alone.
  if (waited_ms > 0) {
    messages->add("%swaited %s for %s to let go of the lock file %s", location.c_str(),
                  waited_text(waited_ms).c_str(), holder_text(holder).c_str(),
                  visible_system_text(busy).c_str());
  }
  return true;
}
