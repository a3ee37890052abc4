// The bulletins of one run, put in place as one change:
//
//   skip      an output whose bytes are the old file's is discarded, and
//             its old file left alone: it takes no part in what follows;
//   prepare   each output readies its names (a bulletin rewritten in place
//             copies its old bytes beside the commit record);
//   record    the commit record is written and synced;
//   commit    with the signals held back, each output takes its place:
//             those that can be undone first, one that cannot last;
//   sync      each directory whose entries changed is synced once;
//   done      the record is marked done; the old bulletins are let go and
//             the record removed.
//
// When a step fails, what was committed is undone in reverse order, so the
// old bulletins stand as they were. What the steps report into is made
// before the first commit step, and the set's own steps allocate nothing
// from there to the end of an undo; the outputs and the file system's
// primitives may (a platform builds the paths it names). A failure to
// allocate there ends the run as a kill would: the set may be left mixed,
// and the next run puts the old bulletins back from the record. A run
// stopped outright is undone by the next run, from the record
// (CommitRecord::recover()).
#ifndef KELDARAN_REPLACE_BULLETIN_SET_H_
#define KELDARAN_REPLACE_BULLETIN_SET_H_

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "replace/commit_record.h"
#include "replace/output_file.h"

// The step at which a commit failed.
enum class CommitStage { NONE, PREPARE, RECORD, COMMIT, DIRECTORY_SYNC, MARK_DONE };

// One bulletin of the set, after its commit.
struct BulletinOutcome {
  int kind = 0;
  const char* path = nullptr;
  // The new bulletin stands at the path: the commit succeeded, or it failed
  // and this bulletin could not be put back.
  bool still_new = false;
  // When it is still new after a failed commit: where its old copy waits
  // for the next run (empty when none is left).
  std::string old_waits;
};

// A directory whose new names stand but could not be synced (this user may
// not open it to sync it): a power cut soon after may lose them.
struct UnsyncedDirectory {
  // The first bulletin in it, and the system's reason.
  int kind = 0;
  const char* path = nullptr;
  int error = 0;
};

// What a commit did.
struct SetCommit {
  bool committed = false;
  // When it failed: at which step, the bulletin whose step it was (kind -1
  // and no path when the record itself could not be written or marked
  // done), and the system's reason.
  CommitStage stage = CommitStage::NONE;
  int failed_kind = -1;
  const char* failed_path = nullptr;
  int error = 0;
  // The failed bulletin's commit left its old bytes part-written (a rewrite
  // in place that could not be put back).
  bool failed_part_written = false;
  // When committed: the directories whose new names could not be synced.
  std::vector<UnsyncedDirectory> unsynced;
  // Every bulletin that was committed was put back.
  bool undo_complete = true;
  // The bulletins in the order they were committed.
  std::vector<BulletinOutcome> bulletins;
  // No record could be created, for |record_error| (never for a system
  // that keeps none): the commit went on without one.
  bool record_missing = false;
  int record_error = 0;
  // A failed undo left the record for the next run.
  bool record_kept = false;
  // When it failed with EBUSY before the commit: how long it waited, in
  // milliseconds.
  long in_use_waited_ms = 0;
};

class BulletinSet {
 public:
  // The set commits under |record|, which must outlive it.
  BulletinSet(FileSystem* file_system, CommitRecord* record)
      : file_system_(file_system), record_(record) {}

  // Adds the closed output |file| of the bulletin |kind| (its index, which
  // names its copy of old bytes beside the record) at |path|.
  void add(OutputFile* file, int kind, const char* path);
  // Puts every bulletin added in place as one change; those unchanged()
  // are left as they stand, out of the change and of the outcome. First,
  // while a bulletin is in use by another program
  // (OutputFile::free_to_commit() fails with EBUSY, replace/in_use.h), it is
  // looked at again after a short pause, for up to |in_use_wait_seconds|;
  // still in use then, nothing is committed and the failure is the PREPARE
  // stage's, with EBUSY.
  SetCommit commit(int in_use_wait_seconds = 0);

 private:
  SetCommit commit_once();
  struct Member {
    OutputFile* file;
    int kind;
    const char* path;
  };
  SetCommit failure(CommitStage stage, const Member& member, int error);
  bool sync_directories(int committed, int* failed, int* error,
                        std::vector<UnsyncedDirectory>* unsynced);

  FileSystem* file_system_;
  CommitRecord* record_;
  std::vector<Member> members_;
  // In the order they are committed, and what each commit does.
  std::vector<Member> order_;
  std::vector<CommitStep> steps_;
};

#endif  // KELDARAN_REPLACE_BULLETIN_SET_H_
