#include "replace/bulletin_set.h"

#include <cerrno>

#include "replace/bulletin_output.h"
#include "replace/in_use.h"

namespace {

// Holds back the signals that would end the run for the life of the object:
// the file steps of the commit are never cut in two.
class SignalHold {
 public:
  explicit SignalHold(FileSystem* file_system) : file_system_(file_system) {
    file_system_->hold_signals();
  }
  ~SignalHold() { file_system_->release_signals(); }
  // A copy would release the signals a second time.
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  FileSystem* file_system_;
};

}  // namespace

// The pointer is kept as given, so the caller must keep the output alive until commit() has
// returned.
void BulletinSet::add(OutputFile* file, int kind, const char* path) {
  members_.push_back({file, kind, path});
}

SetCommit BulletinSet::failure(CommitStage stage, const Member& member, int error) {
  SetCommit result;
  result.stage = stage;
  result.failed_kind = member.kind;
  result.failed_path = member.path;
  result.error = error;
  return result;
}

// Syncs the directory of each of the first |committed| outputs once, after
// all of its changes; one that could not be opened to be synced goes into
// |*unsynced|, which has room for all. Allocates nothing.
bool BulletinSet::sync_directories(int committed, int* failed, int* error,
                                   std::vector<UnsyncedDirectory>* unsynced) {
  for (int i = 0; i < committed; i++) {
    OutputFile* file = order_[static_cast<size_t>(i)].file;
    FileIdentity directory = file->directory();
    if (directory == FileIdentity()) continue;
    bool synced_before = false;
    for (int j = 0; j < i; j++) {
      if (order_[static_cast<size_t>(j)].file->directory() == directory) synced_before = true;
    }
    errno = 0;
    if (synced_before || file->sync_directory()) continue;
    const Member& member = order_[static_cast<size_t>(i)];
    if (names_left_unsynced(errno)) {
      unsynced->push_back({member.kind, member.path, errno});
      continue;
    }
    *error = errno;
    *failed = i;
    return false;
  }
  return true;
}

SetCommit BulletinSet::commit(int in_use_wait_seconds) {
  // Before anything is committed, with the signals let through: a commit
  // that undid a bulletin already put in place could not simply go again.
  for (const Member& member : members_) {
    if (member.file->unchanged()) continue;
    long waited = 0;
    if (!retry_while_in_use(
            file_system_, in_use_wait_seconds,
            [&member]() { return member.file->free_to_commit(); }, &waited)) {
      SetCommit result = failure(CommitStage::PREPARE, member, errno);
      result.in_use_waited_ms = waited;
      return result;
    }
  }
  return commit_once();
}

SetCommit BulletinSet::commit_once() {
  // A bulletin whose new bytes are its old ones takes no part: its old file
  // stands as it is, and its new copy is thrown away.
  order_.clear();
  for (const Member& member : members_) {
    if (member.file->unchanged()) member.file->discard();
  }
  for (int pass = 0; pass < 2; pass++) {
    for (const Member& member : members_) {
      if (member.file->unchanged()) continue;
      bool last = !member.file->can_undo();
      if (last == (pass == 1)) order_.push_back(member);
    }
  }
  int count = static_cast<int>(order_.size());
  if (count == 0) {
    SetCommit nothing;
    nothing.committed = true;
    return nothing;
  }

  bool record_missing = false;
  int record_error = 0;
  if (!record_->create() && errno != ENOSYS) {
    record_missing = true;
    record_error = errno;
  }
  auto noted = [&](SetCommit result) {
    result.record_missing = record_missing;
    result.record_error = record_error;
    return result;
  };

  steps_.assign(static_cast<size_t>(count), CommitStep());
  for (int i = 0; i < count; i++) {
    const Member& member = order_[static_cast<size_t>(i)];
    errno = 0;
    if (!member.file->prepare(record_->kept_directory(), record_->kept_name(member.kind).c_str(),
                              &steps_[static_cast<size_t>(i)])) {
      int error = errno;
      record_->remove(steps_);
      return noted(failure(CommitStage::PREPARE, member, error));
    }
    steps_[static_cast<size_t>(i)].bulletin = member.kind;
  }
  if (record_->active() && !record_->write(steps_)) {
    int error = errno;
    record_->remove(steps_);
    SetCommit result = noted(SetCommit());
    result.stage = CommitStage::RECORD;
    result.error = error;
    return result;
  }

  // Everything the steps below report into is made beforehand.
  SetCommit result = noted(SetCommit());
  result.bulletins.resize(static_cast<size_t>(count));
  result.unsynced.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    result.bulletins[static_cast<size_t>(i)].kind = order_[static_cast<size_t>(i)].kind;
    result.bulletins[static_cast<size_t>(i)].path = order_[static_cast<size_t>(i)].path;
  }
  int failed = -1;
  {
    SignalHold hold(file_system_);
    int committed = 0;
    for (; committed < count; committed++) {
      errno = 0;
      if (!order_[static_cast<size_t>(committed)].file->commit()) {
        result.stage = CommitStage::COMMIT;
        result.error = errno;
        result.failed_part_written =
            order_[static_cast<size_t>(committed)].file->left_part_written();
        failed = committed;
        break;
      }
    }
    if (failed < 0 && !sync_directories(committed, &failed, &result.error, &result.unsynced)) {
      result.stage = CommitStage::DIRECTORY_SYNC;
    }
    if (failed < 0) {
      errno = 0;
      if (!record_->mark_done()) {
        result.stage = CommitStage::MARK_DONE;
        result.error = errno;
        failed = count - 1;
      }
    }
    if (failed >= 0) {
      // Every one that can be is put back, even past one that cannot.
      while (committed > 0) {
        committed--;
        bool still_new = !order_[static_cast<size_t>(committed)].file->undo();
        result.bulletins[static_cast<size_t>(committed)].still_new = still_new;
        if (still_new) result.undo_complete = false;
      }
    } else {
      note_bulletins_replaced();
      for (int i = 0; i < count; i++) {
        order_[static_cast<size_t>(i)].file->settle();
        result.bulletins[static_cast<size_t>(i)].still_new = true;
      }
      record_->remove(steps_);
    }
  }
  if (failed < 0) {
    result.committed = true;
    return result;
  }
  // A failed mark is the record's own: no bulletin's step failed.
  if (result.stage != CommitStage::MARK_DONE) {
    result.failed_kind = order_[static_cast<size_t>(failed)].kind;
    result.failed_path = order_[static_cast<size_t>(failed)].path;
  }
  if (result.failed_part_written && order_[static_cast<size_t>(failed)].file->can_undo()) {
    // Its old bytes could not be written back: their copy waits beside the
    // record, for the next run to put back.
    result.bulletins[static_cast<size_t>(failed)].still_new = true;
    result.undo_complete = false;
  }
  if (result.undo_complete) {
    record_->remove(steps_);
  } else {
    for (int i = 0; i < count; i++) {
      BulletinOutcome& outcome = result.bulletins[static_cast<size_t>(i)];
      if (outcome.still_new)
        outcome.old_waits = record_->where_old_waits(steps_[static_cast<size_t>(i)]);
    }
    // Left for the next run, which puts the old ones back first.
    result.record_kept = record_->active();
    record_->keep();
  }
  return result;
}
