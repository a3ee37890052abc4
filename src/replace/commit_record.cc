/*
 * Keeps a small text journal beside the configuration file, so that a set of file replacements cut
 * short can be undone by a later run. The committing run calls open(), create(), write() before
 * its first step, mark_done() after its last, and then remove(), or keep() when an undo failed. A
 * later run calls open() and then recover(), which parses the text and compares the file
 * identities it names with what stands on disk. An open record has its steps put back, a done one
 * has its leftovers cleared, and a torn one has no step replayed. Files are matched by device and
 * inode before they are removed or overwritten, since a name may hold another file by then.
 */
#include "replace/commit_record.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "replace/bulletin_output.h"

namespace {

// Makes |directory|'s entries durable; a file system that cannot sync a
// directory has nothing to sync.
bool sync_entries(Directory* directory) { return directory->sync() || file_system_cannot(errno); }

// The state word sits at a fixed place near the front, so that mark_done() can overwrite it
// without touching the steps behind it.
constexpr char HEADER[] = "keldaran commit record 1\nstate ";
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

// Reverses hex(): "442e415343" gives back "D.ASC", two digits to a byte. On false, |out| may hold
// the part decoded so far.
bool unhex(const std::string& text, std::string* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    *out += static_cast<char>(value);
  }
  return true;
}

std::string identity_text(const FileIdentity& identity) {
  // Two 64-bit numbers take at most 20 digits each, so with the colon and the null 42 bytes are
  // enough.
  char text[48];
  snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64, identity.device, identity.inode);
  return text;
}

// Both numbers must be read; a lone device number is refused, as a torn line could leave one.
bool parse_identity(const std::string& text, FileIdentity* identity) {
  return sscanf(text.c_str(), "%" SCNu64 ":%" SCNu64, &identity->device, &identity->inode) == 2;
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

}  // namespace

// Writes one line of twelve blank-separated words for each recorded step, in commit order, which
// recover() relies on to go backwards. A step in directory "b" on "D.ASC" starts "step replaced
// 62", and its name is the fifth word, "442e415343".
std::string encode_commit_record(const std::vector<CommitStep>& steps) {
  std::string text = std::string(HEADER) + OPEN_MARK;
  for (const CommitStep& step : steps) {
    if (step.kind == CommitStep::UNRECORDED) continue;
    text += step.kind == CommitStep::REPLACED ? "step replaced " : "step in-place ";
    text += hex(step.directory) + ' ' + identity_text(step.directory_identity) + ' ' +
            hex(step.name) + ' ' + hex(step.temporary) + ' ' + hex(step.backup) + ' ' +
            hex(step.kept) + ' ' + (step.has_old ? "old " : "none ") +
            identity_text(step.old_identity) + ' ' + identity_text(step.new_identity) + ' ' +
            (step.undoable ? "undoable" : "final") + '\n';
  }
  // The closing line proves that the text is whole: without it parse_commit_record() calls the
  // record torn.
  return text + END_LINE;
}

// Returns false when the text does not start as a record, and then leaves |state| untouched, which
// is why callers preset it to TORN. Returns true for a record cut short further on, with the state
// TORN and the steps read before the break.
bool parse_commit_record(const std::string& text, std::vector<CommitStep>* steps,
                         RecordState* state) {
  steps->clear();
  if (text.compare(0, STATE_OFFSET, HEADER) != 0) return false;
  std::string mark = text.substr(STATE_OFFSET, MARK_SIZE);
  if (mark != OPEN_MARK && mark != DONE_MARK) return false;
  bool ended = false;
  std::istringstream lines(text.substr(STATE_OFFSET + MARK_SIZE));
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    std::istringstream words(line);
    std::string word, kind, directory, directory_id, name, temporary, backup, kept, has_old, old_id,
        new_id, undoable;
    words >> word >> kind >> directory >> directory_id >> name >> temporary >> backup >> kept >>
        has_old >> old_id >> new_id >> undoable;
    // Fewer than twelve words could be read.
    if (!words) break;  // torn
    CommitStep step;
    step.kind = kind == "replaced" ? CommitStep::REPLACED : CommitStep::REWRITTEN_IN_PLACE;
    if (word != "step" || !unhex(directory, &step.directory) ||
        !parse_identity(directory_id, &step.directory_identity) || !unhex(name, &step.name) ||
        !unhex(temporary, &step.temporary) || !unhex(backup, &step.backup) ||
        !unhex(kept, &step.kept) || !parse_identity(old_id, &step.old_identity) ||
        !parse_identity(new_id, &step.new_identity)) {
      // A line that does not decode ends the reading like a cut one: |ended| stays false, so the
      // state becomes TORN.
      break;
    }
    step.has_old = has_old == "old";
    step.undoable = undoable == "undoable";
    steps->push_back(step);
  }
  *state = !ended ? RecordState::TORN : mark == DONE_MARK ? RecordState::DONE : RecordState::OPEN;
  return true;
}

// Derives the record's names from the configuration's path. "cfg/BOARD.CFG" gives the directory
// "cfg/" and the name ".BOARD.CFG.keldaran-journal"; a bare "BOARD.CFG" gives the directory "."
// and a path without any prefix.
CommitRecord::CommitRecord(FileSystem* file_system, const char* config_path)
    : file_system_(file_system) {
  std::string path = config_path;
  size_t slash = path.find_last_of('/');
#ifdef _WIN32
  // A drive colon ends the directory part too, so "C:BOARD.CFG" splits into "C:" and "BOARD.CFG".
  // Whichever separator comes last wins.
  size_t backslash = path.find_last_of("\\:");
  if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash)) {
    slash = backslash;
  }
#endif
  // The separator is kept, so that a file in the root directory yields "/" and not an empty path.
  directory_path_ = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  name_ = "." + base + ".keldaran-journal";
  path_ = slash == std::string::npos ? name_ : path.substr(0, slash + 1) + name_;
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

// Reads the record an earlier run left. False when there is none; with
// |*error| set when it cannot be read.
bool CommitRecord::read_left(std::string* text, FileIdentity* identity, int* error) {
  *error = 0;
  if (!directory_) return false;
  std::unique_ptr<PlainFile> file = directory_->open_file(name_.c_str(), false);
  if (!file) return false;
  char block[4096];
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (!file->read_at(offset, block, sizeof block, &got)) {
      *error = errno;
      return true;
    }
    // A read that succeeds with no bytes marks the end of the file.
    if (got == 0) break;
    text->append(block, got);
    offset += got;
  }
  file->identity(identity);
  return true;
}

// Tells whether a record needs recovery, without changing anything on disk. One that cannot be
// read or parsed counts as unfinished; a done or torn one does not, since neither has steps to
// undo.
bool CommitRecord::left_unfinished() {
  std::string text;
  FileIdentity identity;
  int error = 0;
  if (!read_left(&text, &identity, &error)) return false;
  if (error == 0 && text.empty()) return false;  // made, and no step taken
  std::vector<CommitStep> steps;
  RecordState state = RecordState::TORN;
  return error != 0 || !parse_commit_record(text, &steps, &state) || state == RecordState::OPEN;
}

// Finishes or undoes what an earlier run left, and reports the outcome by name. It can be run
// again after a failure, because the record is removed only once every step has succeeded.
Recovery CommitRecord::recover() {
  Recovery recovery;
  std::string text;
  FileIdentity identity;
  int error = 0;
  if (!read_left(&text, &identity, &error)) return recovery;
  recovery.found = true;
  if (error != 0) {
    recovery.complete = false;
    recovery.failures.push_back(path_ + ": " + strerror(error));
    return recovery;
  }
  std::vector<CommitStep> steps;
  RecordState state = RecordState::TORN;
  // An empty record fails to parse as well, but it is let through: its state stays TORN, so no
  // step is replayed and the file is cleared away below.
  if (!parse_commit_record(text, &steps, &state) && !text.empty()) {
    recovery.complete = false;
    recovery.failures.push_back(path_ + ": not a commit record");
    return recovery;
  }
  // A torn record was never synced whole: no step was taken under it. Its
  // temporaries are the sweep's.
  recovery.was_done = state == RecordState::DONE;
  if (state != RecordState::TORN) {
    // Backwards, as an undo would go.
    for (size_t i = steps.size(); i-- > 0;) {
      // One failed step does not stop the others from being recovered.
      if (!recover_step(steps[i], recovery.was_done, &recovery)) recovery.complete = false;
    }
  }
  // The steps were visited backwards, so the lists are turned round to read in commit order.
  std::reverse(recovery.put_back.begin(), recovery.put_back.end());
  std::reverse(recovery.left_alone.begin(), recovery.left_alone.end());
  std::reverse(recovery.not_kept.begin(), recovery.not_kept.end());
  std::reverse(recovery.lost.begin(), recovery.lost.end());
  // Skipped after a failure, because the failed step may still need its copy on the next run.
  for (int index = 0; recovery.complete && index < 8; index++) {
    // Copies of old bytes that the record names are gone by now; one left by
    // a record that was never written whole goes too.
    FileIdentity kept;
    std::string name = kept_name(index);
    if (directory_->entry(name.c_str(), &kept)) directory_->remove_if_same(name.c_str(), kept);
  }
  if (recovery.complete) {
    // The record goes last, after the steps and the copies; the identity read earlier keeps a
    // record put there since from being removed.
    directory_->remove_if_same(name_.c_str(), identity);
    directory_->sync();
  }
  return recovery;
}

// Recovers one step: with |done| it clears the old file's leftovers, otherwise it puts the old
// file back. Returning true lets the record go, so outcomes that a retry could not improve, such
// as a lost copy, are listed and still return true.
bool CommitRecord::recover_step(const CommitStep& step, bool done, Recovery* recovery) {
  auto fail = [&](const std::string& why) {
    recovery->failures.push_back(joined_path(step.directory, step.name.c_str()) + ": " + why);
    return false;
  };
  std::unique_ptr<Directory> directory = file_system_->open_directory(step.directory.c_str());
  if (!directory) return fail(strerror(errno));
  // The same path may now lead to another directory, where the step's names would mean other
  // files.
  if (!(directory->identity() == step.directory_identity)) {
    return fail("its directory is no longer the one the record names");
  }
  if (step.kind == CommitStep::REWRITTEN_IN_PLACE) {
    if (!step.undoable) {
      // Written last, and only where no copy of it could be read: there is
      // nothing to put back, whether its rewrite had begun or not. Failing
      // here would keep the record, and fail every later run the same way.
      if (!done) recovery->not_kept.push_back(step.name);
      return true;
    }
    if (!done) {
      std::unique_ptr<PlainFile> kept = directory_->open_file(step.kept.c_str(), false);
      // With the copy gone there is nothing to restore from, now or on a later run.
      if (!kept && errno == ENOENT) {
        recovery->lost.push_back(step.name);
        return true;
      }
      if (!kept) return fail(std::string("the copy of its old bytes: ") + strerror(errno));
      std::unique_ptr<PlainFile> target = directory->open_file(step.name.c_str(), true);
      if (!target && errno == ENOENT) {
        recovery->left_alone.push_back(step.name);
        directory_->remove_if_same(step.kept.c_str(), step.new_identity);
        return true;
      }
      FileIdentity target_identity;
      if (!target || !target->identity(&target_identity)) return fail(strerror(errno));
      if (!(target_identity == step.old_identity)) {
        // Replaced since by another file: not this record's to write.
        recovery->left_alone.push_back(step.name);
        directory_->remove_if_same(step.kept.c_str(), step.new_identity);
        return true;
      }
      // The old bytes go into the existing file, so its identity stays the same. On failure the
      // copy is still there for the next run to start over.
      if (!copy_over(kept.get(), target.get())) return fail(strerror(errno));
      recovery->put_back.push_back(step.name);
    }
    // For a rewrite in place |new_identity| is that of the copy, not of the bulletin.
    directory_->remove_if_same(step.kept.c_str(), step.new_identity);
    return true;
  }

  // All three names are looked up before any is changed, as the choice below depends on how far
  // the step had got.
  FileIdentity at_name, at_temporary, at_backup;
  bool named = entry_of(directory.get(), step.name, &at_name);
  bool temporary = entry_of(directory.get(), step.temporary, &at_temporary);
  bool backup = entry_of(directory.get(), step.backup, &at_backup);
  // A name that holds neither file of the record was replaced since, by
  // hand or by a run of another configuration: that file is not this
  // record's to move.
  bool ours = named && (at_name == step.old_identity || at_name == step.new_identity);
  // A name that is missing altogether lands here too when there was an old file.
  if (!done && !ours && step.has_old) {
    recovery->left_alone.push_back(step.name);
  } else if (!done) {
    // If the name already holds the old file, the step was not taken or was undone before, and
    // only the leftovers need clearing.
    if (step.has_old && !(named && at_name == step.old_identity)) {
      // The old bulletin waits under the temporary's name (after an
      // exchange) or its second name (after a rename over it).
      const std::string* from = nullptr;
      // After an exchange "D.ASC" holds the new file and "old.D.ASC" the old one, so the old is
      // moved back from there. The second name is tried only when this one does not match.
      if (temporary && at_temporary == step.old_identity) from = &step.temporary;
      if (!from && backup && at_backup == step.old_identity) from = &step.backup;
      // Lost is reported only when both names are surely empty. If another file stands there, or
      // the lookup failed, the step fails and the record is kept.
      if (from == nullptr &&
          !(is_gone(directory.get(), step.temporary) && is_gone(directory.get(), step.backup))) {
        return fail("its old file is nowhere the record says");
      }
      if (from == nullptr) {
        recovery->lost.push_back(step.name);
      } else if (!directory->replace(from->c_str(), step.name.c_str())) {
        return fail(strerror(errno));
      } else {
        recovery->put_back.push_back(step.name);
      }
    } else if (!step.has_old && named && at_name == step.new_identity) {
      // There was none: the new one goes again.
      if (!directory->remove_if_same(step.name.c_str(), step.new_identity)) {
        return fail(strerror(errno));
      }
      recovery->put_back.push_back(step.name);
    }
  }
  // What is left under the other names is the new file, or a second name of
  // the old one.
  const FileIdentity& left = done ? step.old_identity : step.new_identity;
  // When the step is being undone, |left| is the new file, so an old file still waiting under the
  // temporary name is not removed here.
  directory->remove_if_same(step.temporary.c_str(), left);
  directory->remove_if_same(step.temporary.c_str(), step.new_identity);
  if (step.has_old && !step.backup.empty()) {
    directory->remove_if_same(step.backup.c_str(), step.old_identity);
  }
  // The restored names must be durable before recover() removes the record; otherwise a power cut
  // could lose both the change and the means to repeat it.
  if (!sync_entries(directory.get())) return fail(strerror(errno));
  return true;
}

// Makes the empty record file. On failure errno holds the reason, which for a directory that did
// not open is the one saved by open().
bool CommitRecord::create() {
  if (!directory_) {
    errno = open_error_;
    return false;
  }
  file_ = directory_->create_file(name_.c_str());
  if (!file_) return false;
  // Kept so that remove() takes away this file and not another that has come to stand at the name.
  file_->identity(&file_identity_);
  return true;
}

// Must succeed before the first commit step. The bytes are synced, then the directory entry, since
// a synced file whose name is lost could not be found by the next run.
bool CommitRecord::write(const std::vector<CommitStep>& steps) {
  if (!file_) return false;
  std::string text = encode_commit_record(steps);
  return file_->write_at(0, text.data(), text.size()) && file_->sync() &&
         sync_entries(directory_.get());
}

bool CommitRecord::mark_done() {
  // Without a record there is nothing to mark, and the commit may go on, so this is a success.
  if (!file_) return true;
  // Overwrites 5 bytes in place, so no directory entry changes and syncing the file is enough.
  // After this recover() no longer undoes the set.
  return file_->write_at(STATE_OFFSET, DONE_MARK, MARK_SIZE) && file_->sync();
}

// The copies are removed while the record still stands: recover() looks for them only when it
// finds a record, so the other order could strand them.
void CommitRecord::remove(const std::vector<CommitStep>& steps) {
  if (!file_) return;
  for (const CommitStep& step : steps) {
    if (step.kind == CommitStep::REWRITTEN_IN_PLACE && !step.kept.empty()) {
      directory_->remove_if_same(step.kept.c_str(), step.new_identity);
    }
  }
  // Closed first, as Windows may refuse to remove a file that is still open.
  file_.reset();
  directory_->remove_if_same(name_.c_str(), file_identity_);
  directory_->sync();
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
