#include "replace/commit_record.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "config/value_text.h"
#include "platform/temporary_files.h"
#include "replace/bulletin_output.h"

namespace {

// Makes |directory|'s entries durable; a file system that cannot sync a
// directory has nothing to sync.
bool sync_entries(Directory* directory) {
  return sync_new_names(directory) || names_left_unsynced(errno);
}

constexpr char HEADER[] = "keldaran commit record 2\nstate ";
constexpr char OPEN_MARK[] = "open\n";
constexpr char DONE_MARK[] = "done\n";
constexpr char END_LINE[] = "end\n";
// The header is 31 bytes without its terminating null, so the mark fills bytes 31 to 35 and the
// steps start at byte 36.
constexpr size_t STATE_OFFSET = sizeof HEADER - 1;
// OPEN_MARK and DONE_MARK must stay the same length, 5 bytes with the newline: one is written over
// the other, and the parser cuts out this many bytes for either.
constexpr size_t MARK_SIZE = sizeof OPEN_MARK - 1;

// Names are written as hex, so that any byte a name may hold survives.
std::string hex(const std::string& text) {
  // The parser splits a line at blanks, so an empty field would vanish and shift those after it. A
  // name that is itself "-" becomes "2d" and cannot be confused with this.
  if (text.empty()) return "-";
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A name back from its hex; a name the run could never have made (one with
// a separator, a NUL, or "." or "..") is no name of a record's.
bool unhex_name(const std::string& text, std::string* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
  }
  if (*out == "." || *out == ".." || out->find('\0') != std::string::npos ||
      out->find('/') != std::string::npos) {
    return false;
  }
#ifdef _WIN32
  if (out->find_first_of("\\:") != std::string::npos) return false;
#endif
  return true;
}

bool parse_number(const std::string& text, uint64_t* number) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != value) return false;
    value = next;
  }
  *number = value;
  return true;
}

// A directory by its lasting identity: the file system's id and the inode.
std::string directory_text(const FileIdentity& identity) {
  char text[48];
  snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64, identity.device, identity.inode);
  return text;
}

bool parse_directory(const std::string& text, FileIdentity* identity) {
  size_t colon = text.find(':');
  return colon != std::string::npos && parse_number(text.substr(0, colon), &identity->device) &&
         parse_number(text.substr(colon + 1), &identity->inode);
}

// Files by inode alone: the device number a disk has may change between a
// crash and the next run, and every file a step names lies in a directory
// the step finds again by itself.
bool same_inode(const FileIdentity& a, const FileIdentity& b) {
  return a.inode != 0 && a.inode == b.inode;
}

// Looks up which file stands at |name|. An unused name of a step is empty, and is answered here
// without asking the directory.
bool entry_of(Directory* directory, const std::string& name, FileIdentity* identity) {
  return !name.empty() && directory->entry(name.c_str(), identity);
}

// True when nothing at all stands at |name| (or there is no such name).
bool is_gone(Directory* directory, const std::string& name) {
  FileIdentity identity;
  // Errors other than ENOENT leave open whether a file is there, so they count as not gone;
  // recover_step() then fails and keeps the record instead of reporting the old file lost.
  return name.empty() || (!directory->entry(name.c_str(), &identity) && errno == ENOENT);
}

// What stands at |name| in |directory| when it is no regular file, for a
// message; empty for a regular file, or when nothing can be told.
std::string not_a_file(Directory* directory, const char* name) {
  EntryFacts facts;
  if (!directory->facts(name, &facts)) return std::string();
  switch (facts.kind) {
    case EntryFacts::REGULAR:
    case EntryFacts::NONE:
      return std::string();
    case EntryFacts::LINK:
      return "it is a link";
    case EntryFacts::DIRECTORY:
      return "it is a directory";
    case EntryFacts::DEVICE_OR_PIPE:
      return "it is a device or a pipe";
    default:
      return "it is not a regular file";
  }
}

// Why |standing| is not the run's own file, for a message; empty when it is.
std::string not_own(const FileStanding& standing) {
  if (!standing.regular) return "it is not a regular file";
  if (!standing.own) {
    return standing.owner >= 0 ? "it belongs to user " + std::to_string(standing.owner)
                               : std::string("it belongs to another user");
  }
  if (standing.mode != 0600) {
    char text[80];
    snprintf(text, sizeof text, "its mode is %04o, not 0600: others may have written it",
             standing.mode);
    return text;
  }
  if (standing.link_count != 1) return "it has other names (hard links)";
  return std::string();
}

// Why the opened file |standing| tells of is not the run's own record (or
// spare), for a message; empty when it is.
std::string not_own_record(const FileStanding& standing) {
  std::string why = not_own(standing);
  if (why.empty() && standing.size > MAX_COMMIT_RECORD_BYTES) {
    why = "it is larger than any commit record (" + std::to_string(standing.size) + " bytes)";
  }
  return why;
}

// The configuration's path now for the bulletin of |step|, from |paths|
// (|count| of them, by kind); null where it names none.
const char* path_of(const CommitStep& step, const char* const* paths, int count) {
  const char* path = step.bulletin < count ? paths[step.bulletin] : nullptr;
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

// True when |resolved|, the run's own walk of the configuration's path for
// the bulletin of |step|, leads to the directory and the name the step was
// written for.
bool is_step_place(const CommitStep& step, const ResolvedOutput& resolved) {
  return resolved.directory != nullptr && resolved.name == step.name &&
         resolved.directory->lasting_identity() == step.directory_identity;
}

// True when every step of the record puts a new file under the bulletin's
// name (or changes nothing a record keeps): whether such a set was put in
// place whole can be told from its names alone, so it needs no done mark.
bool told_by_names(const std::vector<CommitStep>& steps) {
  for (const CommitStep& step : steps) {
    if (step.kind == CommitStep::REWRITTEN_IN_PLACE) return false;
  }
  return true;
}

}  // namespace

std::string encode_commit_record(const std::vector<CommitStep>& steps) {
  std::string text = std::string(HEADER) + OPEN_MARK;
  for (const CommitStep& step : steps) {
    if (step.kind == CommitStep::UNRECORDED) continue;
    text += "step " + std::to_string(step.bulletin) + ' ';
    text += step.kind == CommitStep::REPLACED ? "replaced " : "in-place ";
    text += directory_text(step.directory_identity) + ' ' + hex(step.name) + ' ' +
            hex(step.temporary) + ' ' + hex(step.backup) + ' ' + hex(step.kept) + ' ' +
            (step.has_old ? "old " : "none ") + std::to_string(step.old_identity.inode) + ' ' +
            std::to_string(step.new_identity.inode) + ' ' + (step.undoable ? "undoable" : "final") +
            '\n';
  }
  return text + END_LINE;
}

bool parse_commit_record(const std::string& text, std::vector<CommitStep>* steps,
                         RecordState* state) {
  steps->clear();
  if (text.compare(0, STATE_OFFSET, HEADER) != 0) return false;
  std::string mark = text.substr(STATE_OFFSET, MARK_SIZE);
  if (mark != OPEN_MARK && mark != DONE_MARK) return false;
  bool ended = false;
  bool seen[BULLETIN_FORMS] = {};
  std::istringstream lines(text.substr(STATE_OFFSET + MARK_SIZE));
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    std::istringstream words(line);
    std::string word, bulletin, kind, directory, name, temporary, backup, kept, has_old, old_inode,
        new_inode, undoable, extra;
    words >> word >> bulletin >> kind >> directory >> name >> temporary >> backup >> kept >>
        has_old >> old_inode >> new_inode >> undoable;
    if (!words || (words >> extra)) break;  // torn
    CommitStep step;
    uint64_t index = 0;
    if (word != "step" || !parse_number(bulletin, &index) || index >= BULLETIN_FORMS ||
        seen[index] || (kind != "replaced" && kind != "in-place") ||
        !parse_directory(directory, &step.directory_identity) || !unhex_name(name, &step.name) ||
        step.name.empty() || !unhex_name(temporary, &step.temporary) ||
        !unhex_name(backup, &step.backup) || !unhex_name(kept, &step.kept) ||
        (has_old != "old" && has_old != "none") ||
        !parse_number(old_inode, &step.old_identity.inode) ||
        !parse_number(new_inode, &step.new_identity.inode) ||
        (undoable != "undoable" && undoable != "final")) {
      break;
    }
    seen[index] = true;
    step.bulletin = static_cast<int>(index);
    step.kind = kind == "replaced" ? CommitStep::REPLACED : CommitStep::REWRITTEN_IN_PLACE;
    step.has_old = has_old == "old";
    step.undoable = undoable == "undoable";
    steps->push_back(step);
  }
  *state = !ended ? RecordState::TORN : mark == DONE_MARK ? RecordState::DONE : RecordState::OPEN;
  return true;
}

CommitRecord::CommitRecord(FileSystem* file_system, const char* config_path)
    : file_system_(file_system) {
  std::string path = config_path;
  size_t slash = path.find_last_of('/');
#ifdef _WIN32
  size_t backslash = path.find_last_of("\\:");
  if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash)) {
    slash = backslash;
  }
#endif
  directory_path_ = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  name_ = "." + base + ".keldaran-journal";
  spare_name_ = name_ + "-spare";
  path_ = slash == std::string::npos ? name_ : path.substr(0, slash + 1) + name_;
  spare_path_ = path_ + "-spare";
}

bool CommitRecord::open() {
  directory_ = file_system_->open_directory(directory_path_.c_str());
  // Saved because the failure is reported later, by create(), when errno may have changed.
  if (!directory_) open_error_ = errno;
  return directory_ != nullptr;
}

// Names the copy of old bytes for one output: index 1 gives ".BOARD.CFG.keldaran-journal-1".
// recover() builds the same names to find copies that no record lists.
std::string CommitRecord::kept_name(int index) const { return name_ + "-" + std::to_string(index); }

// Reads the record an earlier run left, after judging what stands at its
// name on the opened file: only a record of this run's own is read, and
// never more of it than a record can hold.
CommitRecord::Left CommitRecord::read_left(std::string* text, FileIdentity* identity,
                                           std::string* why, long board_user,
                                           bool pass_unreadable) {
  if (!directory_) return Left::NONE;
  std::unique_ptr<PlainFile> file = directory_->open_file(name_.c_str(), false);
  if (!file) {
    int error = errno;
    if (error == ENOENT) return Left::NONE;
    *why = not_a_file(directory_.get(), name_.c_str());
    if (!why->empty()) return Left::REFUSED;
    // The run's own record is its user's to read: one it may not read is
    // another user's.
    if (error == EACCES || error == EPERM) {
      if (pass_unreadable) return Left::NONE;
      *why = std::string("this user may not read it (") + strerror(error) +
             "), so it is another user's";
      return Left::REFUSED;
    }
    *why = strerror(error);
    return Left::UNREADABLE;
  }
  FileStanding standing;
  if (!file->standing(&standing) || !file->identity(identity)) {
    *why = strerror(errno);
    return Left::UNREADABLE;
  }
  if (board_user >= 0 && standing.owner == board_user) standing.own = true;
  *why = not_own_record(standing);
  if (!why->empty()) return Left::REFUSED;
  char block[4096];
  for (uint64_t offset = 0; offset <= MAX_COMMIT_RECORD_BYTES;) {
    size_t got = 0;
    if (!file->read_at(offset, block, sizeof block, &got)) {
      *why = strerror(errno);
      return Left::UNREADABLE;
    }
    if (got == 0) break;
    text->append(block, got);
    offset += got;
  }
  if (text->size() > MAX_COMMIT_RECORD_BYTES) {
    *why = "it is larger than any commit record";
    return Left::REFUSED;
  }
  return Left::READ;
}

LeftRecord CommitRecord::left_unfinished(long board_user, std::string* why) {
  std::string text;
  FileIdentity identity;
  switch (read_left(&text, &identity, why, board_user, true)) {
    case Left::NONE:
      return LeftRecord::NONE;
    case Left::REFUSED:
      return LeftRecord::REFUSED;
    case Left::UNREADABLE:
      return LeftRecord::UNREADABLE;
    case Left::READ:
      break;
  }
  if (text.empty()) return LeftRecord::NONE;  // made, and no step taken
  std::vector<CommitStep> steps;
  RecordState state = RecordState::TORN;
  if (!parse_commit_record(text, &steps, &state)) {
    *why = "not a commit record this version of keldaran can read";
    return LeftRecord::UNREADABLE;
  }
  return state == RecordState::OPEN ? LeftRecord::UNFINISHED : LeftRecord::NONE;
}

bool CommitRecord::remove_kept(const std::string& name, uint64_t inode) {
  std::unique_ptr<PlainFile> kept = directory_->open_file(name.c_str(), false);
  if (!kept) return errno == ENOENT;
  FileStanding standing;
  FileIdentity identity;
  // Another user's file at the name is not ours to remove: it stays, and
  // so does nothing of ours.
  if (!kept->standing(&standing) || !kept->identity(&identity) || !standing.is_private()) {
    return true;
  }
  if (inode != 0 && identity.inode != inode) return true;
  kept.reset();
  return directory_->remove_if_same(name.c_str(), identity);
}

Recovery CommitRecord::recover(const char* const* bulletin_paths, int count) {
  Recovery recovery;
  std::string text, why;
  FileIdentity identity;
  switch (read_left(&text, &identity, &why)) {
    case Left::NONE:
      return recovery;
    case Left::REFUSED:
      recovery.found = true;
      recovery.refused = true;
      recovery.complete = false;
      recovery.refusal = why;
      return recovery;
    case Left::UNREADABLE:
      recovery.found = true;
      recovery.complete = false;
      recovery.failures.push_back(path_ + ": " + why);
      return recovery;
    case Left::READ:
      break;
  }
  recovery.found = true;
  std::vector<CommitStep> steps;
  RecordState state = RecordState::TORN;
  if (!parse_commit_record(text, &steps, &state) && !text.empty()) {
    recovery.complete = false;
    recovery.failures.push_back(
        path_ +
        ": not a commit record this version of keldaran can read; check the bulletins, "
        "then remove it to go on");
    return recovery;
  }
  // A torn record was never synced whole: no step was taken under it. Its
  // temporaries are the sweep's.
  recovery.was_done =
      state == RecordState::DONE || (state == RecordState::OPEN && told_by_names(steps) &&
                                     all_at_their_names(steps, bulletin_paths, count));
  if (state != RecordState::TORN) {
    // Backwards, as an undo would go.
    for (size_t i = steps.size(); i-- > 0;) {
      const CommitStep& step = steps[i];
      const char* path = path_of(step, bulletin_paths, count);
      if (!recover_step(step, path, recovery.was_done, &recovery)) recovery.complete = false;
    }
  }
  std::reverse(recovery.put_back.begin(), recovery.put_back.end());
  std::reverse(recovery.left_alone.begin(), recovery.left_alone.end());
  std::reverse(recovery.not_kept.begin(), recovery.not_kept.end());
  std::reverse(recovery.lost.begin(), recovery.lost.end());
  if (!recovery.complete) return recovery;
  // Copies of old bytes that the record names are gone by now; one left by
  // a record that was never written whole, or by a save that failed, goes
  // too.
  for (int index = 0; index < BULLETIN_FORMS; index++) {
    if (!remove_kept(kept_name(index), 0)) {
      recovery.complete = false;
      recovery.failures.push_back(joined_path(directory_path_, kept_name(index).c_str()) + ": " +
                                  strerror(errno));
    }
  }
  if (!recovery.complete) return recovery;
  directory_->remove_if_same(name_.c_str(), identity);
  directory_->sync();
  return recovery;
}

bool CommitRecord::all_at_their_names(const std::vector<CommitStep>& steps,
                                      const char* const* bulletin_paths, int count) {
  for (const CommitStep& step : steps) {
    const char* path = path_of(step, bulletin_paths, count);
    ResolvedOutput resolved;
    FileIdentity at_name;
    if (path == nullptr || !file_system_->resolve_output(path, &resolved) ||
        !is_step_place(step, resolved) ||
        !entry_of(resolved.directory.get(), step.name, &at_name) ||
        !same_inode(at_name, step.new_identity)) {
      return false;
    }
  }
  return true;
}

bool CommitRecord::recover_step(const CommitStep& step, const char* bulletin_path, bool done,
                                Recovery* recovery) {
  // Until the bulletin is found again, it is told by the record's name for
  // it alone.
  std::string shown = step.name;
  auto fail = [&](const std::string& why) {
    recovery->failures.push_back(shown + ": " + why);
    return false;
  };
  const char* role = step.bulletin == 0 ? "ANSI" : step.bulletin == 1 ? "ASCII" : "RIP";
  if (bulletin_path == nullptr) {
    return fail(std::string("the configuration names no ") + role +
                " bulletin now; check that bulletin, then remove the record to go on");
  }
  shown = bulletin_path;
  ResolvedOutput resolved;
  if (!file_system_->resolve_output(bulletin_path, &resolved)) return fail(strerror(errno));
  Directory* directory = resolved.directory.get();
  if (!is_step_place(step, resolved)) {
    return fail(
        "it is not the file the record was written for (the configuration changed, or the "
        "board was moved, copied or restored since); check that bulletin, then remove the "
        "record to go on");
  }
  // Only names of the forms the run makes for this bulletin are touched.
  std::string prefix = directory->temporary_prefix_for(step.name.c_str());
  bool names_ours =
      (step.temporary.empty() || is_temporary_of(step.temporary.c_str(), prefix)) &&
      (step.backup.empty() || is_temporary_of(step.backup.c_str(), prefix)) &&
      (step.kept.empty() || step.kept == kept_name(step.bulletin)) &&
      (step.kind == CommitStep::REPLACED ? step.kept.empty() : step.temporary.empty());
  if (!names_ours) return fail("the record names files that are none of this run's");

  if (step.kind == CommitStep::REWRITTEN_IN_PLACE) {
    if (!step.undoable) {
      // Written last, and only where no copy of it could be read: there is
      // nothing to put back, whether its rewrite had begun or not. Failing
      // here would keep the record, and fail every later run the same way.
      if (!done) recovery->not_kept.push_back(bulletin_path);
      return true;
    }
    if (!done) {
      std::unique_ptr<PlainFile> kept = directory_->open_file(step.kept.c_str(), false);
      if (!kept && errno == ENOENT) {
        recovery->lost.push_back(bulletin_path);
        return true;
      }
      if (!kept) return fail(std::string("the copy of its old bytes: ") + strerror(errno));
      FileStanding standing;
      FileIdentity kept_identity;
      if (!kept->standing(&standing) || !kept->identity(&kept_identity)) {
        return fail(std::string("the copy of its old bytes: ") + strerror(errno));
      }
      std::string foreign = not_own(standing);
      if (!foreign.empty() || !same_inode(kept_identity, step.new_identity)) {
        return fail("the copy of its old bytes " + joined_path(directory_path_, step.kept.c_str()) +
                    " is not the one this run made (" +
                    (foreign.empty() ? std::string("another file stands there") : foreign) +
                    "); check that bulletin, then remove the record to go on");
      }
      std::unique_ptr<PlainFile> target = directory->open_file(step.name.c_str(), true);
      if (!target && errno == ENOENT) {
        recovery->left_alone.push_back(bulletin_path);
        return remove_kept(step.kept, step.new_identity.inode) ||
               fail(std::string("the copy of its old bytes: ") + strerror(errno));
      }
      FileIdentity target_identity;
      if (!target || !target->identity(&target_identity)) return fail(strerror(errno));
      if (!same_inode(target_identity, step.old_identity)) {
        // Replaced since by another file: not this record's to write.
        recovery->left_alone.push_back(bulletin_path);
        return remove_kept(step.kept, step.new_identity.inode) ||
               fail(std::string("the copy of its old bytes: ") + strerror(errno));
      }
      if (!copy_over(kept.get(), target.get())) return fail(strerror(errno));
      recovery->put_back.push_back(bulletin_path);
    }
    return remove_kept(step.kept, step.new_identity.inode) ||
           fail(std::string("the copy of its old bytes: ") + strerror(errno));
  }

  FileIdentity at_name, at_temporary, at_backup;
  bool named = entry_of(directory, step.name, &at_name);
  bool temporary = entry_of(directory, step.temporary, &at_temporary);
  bool backup = entry_of(directory, step.backup, &at_backup);
  // A name that holds neither file of the record was replaced since, by
  // hand or by a run of another configuration: that file is not this
  // record's to move.
  bool ours =
      named && (same_inode(at_name, step.old_identity) || same_inode(at_name, step.new_identity));
  if (!done && !ours && step.has_old) {
    recovery->left_alone.push_back(bulletin_path);
  } else if (!done) {
    if (step.has_old && !(named && same_inode(at_name, step.old_identity))) {
      // The old bulletin waits under the temporary's name (after an
      // exchange) or its second name (after a rename over it).
      const std::string* from = nullptr;
      if (temporary && same_inode(at_temporary, step.old_identity)) from = &step.temporary;
      if (!from && backup && same_inode(at_backup, step.old_identity)) from = &step.backup;
      if (from == nullptr &&
          !(is_gone(directory, step.temporary) && is_gone(directory, step.backup))) {
        return fail("its old file is nowhere the record says");
      }
      if (from == nullptr) {
        recovery->lost.push_back(bulletin_path);
      } else if (!directory->replace(from->c_str(), step.name.c_str())) {
        return fail(strerror(errno));
      } else {
        recovery->put_back.push_back(bulletin_path);
      }
    } else if (!step.has_old && named && same_inode(at_name, step.new_identity)) {
      // There was none: the new one goes again.
      if (!directory->remove_if_same(step.name.c_str(), at_name)) return fail(strerror(errno));
      recovery->put_back.push_back(bulletin_path);
    }
  }
  // What is left under the other names is the new file, or a second name of
  // the old one.
  const FileIdentity& left = done ? step.old_identity : step.new_identity;
  for (const std::string* name : {&step.temporary, &step.backup}) {
    FileIdentity found;
    if (!entry_of(directory, *name, &found)) continue;
    bool remove = same_inode(found, left) || same_inode(found, step.new_identity) ||
                  (name == &step.backup && step.has_old && same_inode(found, step.old_identity));
    if (remove) directory->remove_if_same(name->c_str(), found);
  }
  if (!sync_entries(directory)) return fail(strerror(errno));
  return true;
}

std::unique_ptr<PlainFile> CommitRecord::take_spare() {
  std::unique_ptr<PlainFile> spare = directory_->open_file(spare_name_.c_str(), true);
  if (!spare) {
    if (errno == ENOENT) return nullptr;
    int error = errno;
    spare_refusal_ = not_a_file(directory_.get(), spare_name_.c_str());
    if (spare_refusal_.empty()) spare_refusal_ = strerror(error);
    return nullptr;
  }
  FileStanding standing;
  if (!spare->standing(&standing)) {
    spare_refusal_ = strerror(errno);
    return nullptr;
  }
  spare_refusal_ = not_own_record(standing);
  if (!spare_refusal_.empty()) return nullptr;
  spare_size_ = standing.size;
  return spare;
}

bool CommitRecord::create() {
  if (!directory_) {
    errno = open_error_;
    return false;
  }
  spare_refusal_.clear();
  file_ = take_spare();
  in_spare_ = file_ != nullptr;
  if (!file_) file_ = directory_->create_file(name_.c_str());
  if (!file_) return false;
  file_->identity(&file_identity_);
  // No record was left, so no copy of old bytes is anyone's now: one that
  // an earlier run could not remove goes, or its name would stop this run's
  // own copy.
  for (int index = 0; index < BULLETIN_FORMS; index++) remove_kept(kept_name(index), 0);
  return true;
}

bool CommitRecord::write(const std::vector<CommitStep>& steps) {
  if (!file_) return false;
  std::string text = encode_commit_record(steps);
  needs_done_mark_ = !told_by_names(steps);
  if (in_spare_ ? !write_into_spare(text) : !write_whole(text)) return false;
  if (sync_new_names(directory_.get())) return true;
  // A directory this user may search and write but not read cannot be
  // opened to sync: the record stands, but a power cut could lose it.
  if (!names_left_unsynced(errno)) return false;
  unsynced_error_ = errno;
  return true;
}

bool CommitRecord::write_whole(const std::string& text) {
  return file_->write_at(0, text.data(), text.size()) && file_->sync();
}

bool CommitRecord::write_into_spare(const std::string& text) {
  // The record takes its name only once its text is on the disk whole, so
  // the name never shows what the spare held before.
  if (!file_->write_at(0, text.data(), text.size()) ||
      (spare_size_ > text.size() && !file_->truncate(text.size())) || !file_->sync()) {
    return false;
  }
  in_spare_ = false;
  if (!directory_->rename_new(spare_name_.c_str(), name_.c_str())) {
    if (!file_system_cannot(errno)) return false;
    // No rename that leaves a file at the name alone: a record made new.
    file_ = directory_->create_file(name_.c_str());
    if (!file_) return false;
    file_->identity(&file_identity_);
    return write_whole(text);
  }
  // Another user who may write the directory could have put a file of
  // theirs at the spare's name meanwhile: the name must hold this file.
  FileIdentity at_name;
  if (!directory_->entry(name_.c_str(), &at_name)) return false;
  if (!(at_name == file_identity_)) {
    errno = EEXIST;
    return false;
  }
  return true;
}

bool CommitRecord::mark_done() {
  if (!file_ || !needs_done_mark_) return true;
  return file_->write_at(STATE_OFFSET, DONE_MARK, MARK_SIZE) && file_->sync();
}

bool CommitRecord::remove(const std::vector<CommitStep>& steps) {
  if (!file_) return true;
  bool all_gone = true;
  for (const CommitStep& step : steps) {
    if (step.kind == CommitStep::REWRITTEN_IN_PLACE && !step.kept.empty()) {
      if (!remove_kept(step.kept, step.new_identity.inode)) all_gone = false;
    }
  }
  if (!all_gone) {
    // The next run removes what is left, and then the record.
    mark_done();
    file_.reset();
    return false;
  }
  file_.reset();
  if (in_spare_) return true;  // never written: nothing stands at the name
  // Not synced: a record that comes back after a power cut is marked done,
  // or every name holds its new file, or its set was put back whole, and
  // the next run only lets it go. The record becomes the next run's spare:
  // writing over a file costs less than removing one and making another,
  // on some disks (those that free the blocks of a removed file at once)
  // a great deal less.
  FileIdentity at_name;
  if (directory_->entry(name_.c_str(), &at_name) && at_name == file_identity_ &&
      directory_->rename_new(name_.c_str(), spare_name_.c_str())) {
    return true;
  }
  directory_->remove_if_same(name_.c_str(), file_identity_);
  return true;
}

// Closes the record but leaves it on disk, still naming the old files, for recover() to find.
void CommitRecord::keep() { file_.reset(); }

// Gives the path of a step's old copy, or an empty string when none is found. For a rewrite in
// place the name comes from the step without a look at the disk; otherwise both spare names are
// checked for the old file's identity, so "b/old.D.ASC" is returned only while the old file is
// there.
std::string CommitRecord::where_old_waits(const CommitStep& step) {
  if (step.kind == CommitStep::REWRITTEN_IN_PLACE) {
    if (step.kept.empty()) return std::string();
    return directory_path_ == "." ? step.kept : joined_path(directory_path_, step.kept.c_str());
  }
  std::unique_ptr<Directory> directory = file_system_->open_directory(step.directory.c_str());
  if (!directory) return std::string();
  for (const std::string* name : {&step.temporary, &step.backup}) {
    FileIdentity identity;
    if (entry_of(directory.get(), *name, &identity) && identity == step.old_identity) {
      return joined_path(step.directory, name->c_str());
    }
  }
  return std::string();
}
