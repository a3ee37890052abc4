// The commit record, kept the way a database keeps a hot journal, so that a
// run killed (or a machine stopped) while it puts its bulletins in place
// never leaves the set mixed past the next run:
//
//   created   before anything is prepared, an empty record beside the
//             configuration ("." + its name + ".keldaran-journal"), made
//             new (exclusively) for this user alone, so that the copies of
//             old bytes can wait beside it;
//   written   before the first commit step: for each bulletin, which of the
//             configuration's bulletins it is, its directory's lasting
//             identity, its name, how it is placed, the names its old and new
//             files take and their inodes; the record is synced, and its
//             directory;
//   done      after the last step (and the directory syncs): marked done in
//             place and synced, where a step rewrites a bulletin in place; a
//             set whose every step puts a new file under the bulletin's name
//             needs no mark, as its names tell whether all of it is in place;
//   removed   after the old bulletins are let go; a record stays, marked
//             done, while one of its copies of old bytes could not be
//             removed, so that the next run removes it. A record let go is
//             renamed the spare (its name + "-spare"), which the next run
//             writes its record into, syncs, and only then renames back:
//             a file written over costs less than one removed and made anew.
//
// The record lies in a directory that others (the board's group) may
// write, so a run trusts it only as its own: a regular file of the run's
// user, mode 0600, with one name and no larger than any record is. Anything
// else at its name is refused, never acted on and never passed over;
// anything else at the spare's name is left as it is, and told. What a
// trusted record names is trusted no further than the configuration: each
// step names a bulletin of the configuration, found again by the run's own
// walk of the configuration's path for it, and only names of the forms the
// run itself makes (the bulletin's temporaries, the copies beside the
// record) are touched. Nothing is found by a path out of the record.
//
// A run that finds a record not marked done first puts every old bulletin
// back, checking by inode that each name still holds what the record says,
// then removes the record; a record marked done, or one of new files under
// the names that every bulletin's name holds already, only has its old
// files let go. A record without its end line was never synced, and so no step was
// taken under it.
#ifndef KELDARAN_REPLACE_COMMIT_RECORD_H_
#define KELDARAN_REPLACE_COMMIT_RECORD_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "replace/output_file.h"

enum class RecordState { OPEN, DONE, TORN };

// What a run finds at the record's name before it acts: nothing to do, a
// record not marked done that it puts back, something that is not its own
// (refused), or its own record that it cannot read back.
enum class LeftRecord { NONE, UNFINISHED, REFUSED, UNREADABLE };

// The record's text for |steps|, not yet done.
std::string encode_commit_record(const std::vector<CommitStep>& steps);
// Reads a record back. False when the text is no record of this version
// (or of any).
bool parse_commit_record(const std::string& text, std::vector<CommitStep>* steps,
                         RecordState* state);

// The largest record a run writes: three steps of names as long as a
// directory takes, with room to spare.
constexpr uint64_t MAX_COMMIT_RECORD_BYTES = 16 * 1024;

// What a run found of a record left by an earlier run.
struct Recovery {
  bool found = false;
  // What stands at the record's name is not this run's own record (another
  // user's file, a link, a pipe, a directory, a file others may write, one
  // with other names, or too large); it was not read, and nothing was done.
  bool refused = false;
  std::string refusal;
  // The record said the earlier run had finished its commit.
  bool was_done = false;
  // Every old bulletin is back (or was never replaced) and the record is
  // gone.
  bool complete = true;
  // The bulletins whose old bytes were put back.
  std::vector<std::string> put_back;
  // The bulletins whose names hold another file by now (replaced by hand,
  // or by a run of another configuration), left as they are.
  std::vector<std::string> left_alone;
  // The bulletins rewritten in place that could keep no copy of their old
  // bytes (written last, where none could be read): left as they are, old,
  // new or part-written, for the run to write anew.
  std::vector<std::string> not_kept;
  // The bulletins whose old file (or copy of old bytes) is gone from every
  // name the record gives it: removed by hand, or swept away by a run of
  // another configuration that writes into the same directory. Left as
  // they are, for the run to write anew: keeping the record would fail
  // every later run the same way.
  std::vector<std::string> lost;
  // What could not be put back, each with its reason.
  std::vector<std::string> failures;
};

class CommitRecord {
 public:
  // The record for the configuration at |config_path|, as the run opened it.
  CommitRecord(FileSystem* file_system, const char* config_path);

  // The record's path, for the messages.
  const std::string& path() const { return path_; }

  // Opens the record's directory. False (errno set) where there is none, or
  // this system keeps no record (ENOSYS).
  bool open();
  // Deals with a record an earlier run left, if any. |bulletin_paths| are
  // the configuration's |count| bulletin paths, by kind (null where it
  // names none): a step of the record is acted on only through them.
  Recovery recover(const char* const* bulletin_paths, int count);
  // What an earlier run left at the record's name, found without touching
  // it; |*why| tells a record that is refused or cannot be read back. For a
  // command that only looks: a record of user |board_user| (the board's,
  // whose runs write it; -1 for none) is read as this user's own, and one
  // this user may not read is passed over (NONE).
  LeftRecord left_unfinished(long board_user, std::string* why);
  // Creates the empty record, before the commit is prepared. False (errno
  // set) when it cannot be made: the run then goes on without one.
  bool create();
  // True between a successful create() and remove().
  bool active() const { return file_ != nullptr; }
  // After create(): why what stands at the spare's name was not written
  // over (not this run's own file); empty when there was none, or it was.
  const std::string& spare_refusal() const { return spare_refusal_; }
  const std::string& spare_path() const { return spare_path_; }
  // Where a bulletin rewritten in place keeps its old bytes: the record's
  // directory, under kept_name(index). Null without an active record.
  Directory* kept_directory() const { return active() ? directory_.get() : nullptr; }
  std::string kept_name(int index) const;
  // Writes the steps and syncs them. False (errno set) on failure.
  bool write(const std::vector<CommitStep>& steps);
  // After write(): the reason the record's directory could not be opened
  // to sync its new name (names_left_unsynced()), or 0 when it was synced.
  int unsynced_error() const { return unsynced_error_; }
  // Marks the record done and syncs it, where its steps need the mark (one
  // rewrites a bulletin in place). Allocates nothing.
  bool mark_done();
  // Lets go of the copies of old bytes made for the steps, then of the
  // record. The record stays, marked done, while a copy cannot be removed,
  // so that the next run removes it; false then.
  bool remove(const std::vector<CommitStep>& steps);
  // Gives up the record as it stands, leaving it for the next run.
  void keep();
  // Where the old bytes of |step| wait now, for a message; empty when no
  // copy can be found.
  std::string where_old_waits(const CommitStep& step);

 private:
  enum class Left { NONE, READ, UNREADABLE, REFUSED };
  // |board_user| and unreadable records as left_unfinished() takes them;
  // -1 and false for the run's recovery.
  Left read_left(std::string* text, FileIdentity* identity, std::string* why, long board_user = -1,
                 bool pass_unreadable = false);
  // True when each step's bulletin, found through |bulletin_paths|, holds
  // the step's new file under its name.
  bool all_at_their_names(const std::vector<CommitStep>& steps, const char* const* bulletin_paths,
                          int count);
  // The spare, opened for writing, when it is the run's own file.
  std::unique_ptr<PlainFile> take_spare();
  // Writes |text| into the record's file, which holds nothing yet, and
  // syncs it.
  bool write_whole(const std::string& text);
  // Writes |text| into the spare, syncs it and gives it the record's name.
  bool write_into_spare(const std::string& text);
  bool recover_step(const CommitStep& step, const char* bulletin_path, bool done,
                    Recovery* recovery);
  // Removes the copy of old bytes |name| beside the record when it is the
  // run's own (and, given an inode, that file). False when one stays.
  bool remove_kept(const std::string& name, uint64_t inode);

  FileSystem* file_system_;
  std::string directory_path_;
  std::string name_;
  std::string spare_name_;
  std::string path_;
  std::string spare_path_;
  std::unique_ptr<Directory> directory_;
  std::unique_ptr<PlainFile> file_;
  FileIdentity file_identity_;
  int open_error_ = 0;
  int unsynced_error_ = 0;
  bool needs_done_mark_ = true;
  // |file_| is the spare, not yet renamed to the record's name.
  bool in_spare_ = false;
  // The spare's size when it was taken: the text it held before, which a
  // shorter record cuts off.
  uint64_t spare_size_ = 0;
  std::string spare_refusal_;
};

#endif  // KELDARAN_REPLACE_COMMIT_RECORD_H_
