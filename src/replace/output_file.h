// A bulletin's output as the run and the commit see it: the bytes written,
// then the steps that put the new bulletin in place or throw it away, and
// what each step does in the words of the commit record. The outputs
// themselves are in bulletin_output.cc, written once for every platform.
#ifndef KELDARAN_REPLACE_OUTPUT_FILE_H_
#define KELDARAN_REPLACE_OUTPUT_FILE_H_

#include <cstddef>
#include <string>
#include <utility>

#include "platform/byte_sink.h"
#include "platform/file_system.h"

// What committing one bulletin does to its directory, in the words of the
// commit record: enough for a later run to put the old bulletin back when
// this run stops half-way, or to let it go when the run had finished.
struct CommitStep {
  enum Kind {
    // Commit changes nothing a record need keep (a device, a pipe).
    UNRECORDED,
    // The new file takes the bulletin's name: by an exchange that leaves the
    // old file under |temporary|, or by a rename over it, the old file
    // keeping a second name, |backup|, until settled. With no old file, the
    // new one is renamed to the name.
    REPLACED,
    // The new bytes are written over the old file's; a copy of the old bytes
    // waits, synced, in |kept| beside the record. Without |undoable| no copy
    // could be read and the old bytes cannot be put back.
    REWRITTEN_IN_PLACE,
  };
  Kind kind = UNRECORDED;
  // Which bulletin of the configuration it is (its kind: 0 for the ANSI
  // bulletin, 1 ASCII, 2 RIP): the record names it so, and a later run finds
  // it again through the configuration's own path for it.
  int bulletin = -1;
  // The bulletin's directory as an absolute path (for the messages), and its
  // lasting identity (Directory::lasting_identity()).
  std::string directory;
  FileIdentity directory_identity;
  std::string name;
  std::string temporary;
  std::string backup;
  std::string kept;
  bool has_old = false;
  FileIdentity old_identity;
  FileIdentity new_identity;
  bool undoable = true;

  // A bulletin rewritten in place in |directory|, its old bytes copied into
  // |kept| (named |kept_name| beside the record), or none when |kept| is
  // null.
  static CommitStep rewritten_in_place(std::string directory, const FileIdentity& directory_id,
                                       std::string name, const FileIdentity& old_id,
                                       const char* kept_name, const PlainFile* kept) {
    CommitStep step;
    step.kind = REWRITTEN_IN_PLACE;
    step.directory = std::move(directory);
    step.directory_identity = directory_id;
    step.name = std::move(name);
    step.has_old = true;
    step.old_identity = old_id;
    step.undoable = kept != nullptr;
    if (kept != nullptr) {
      step.kept = kept_name;
      kept->identity(&step.new_identity);
    }
    return step;
  }
};

// Where one bulletin goes, and the steps that put it there:
//
//   write ... close   the new bulletin is written and made durable aside;
//                     the old one is untouched;
//   commit            the new bulletin takes the old one's place;
//   undo              (after commit) the old one is put back;
//   settle            (after every commit of the run) the old one is let go.
//
// A regular file is normally replaced whole: the new bulletin goes into a
// temporary file in the bulletin's directory, made with the old file's
// owner, group, mode, access control lists and extended attributes, and
// commit swaps it into place in one step. Where such a swap could not keep
// what the old file is (it has other names, its owner cannot be given, its
// directory takes no new files, it is a mount point, ...), the finished
// bulletin is written over the old file's bytes at commit instead
// (rewritten_in_place()), and the old bytes are kept for undo until settle.
// A device or a pipe is written directly, and commit does nothing.
//
// Destroying an output that was not settled throws its new bulletin away;
// one committed and not settled stays committed.
//
// The bytes come through write(), the one call of a ByteSink, so that a
// TextStream writes into an output as it writes into any other sink.
class OutputFile : public ByteSink {
 public:
  // Writes all |size| bytes. False on failure; the output must then be
  // discarded.
  bool write(const char* data, size_t size) override = 0;
  // Starts writing the new bulletin out to the disk without waiting for it,
  // so that the syncs of several bulletins overlap; close() then waits.
  // Outputs with nothing to start do nothing.
  virtual void start_sync() {}
  // Flushes the new bulletin to the disk and ends the writing. False on
  // failure; the output must then be discarded.
  virtual bool close() = 0;
  // After a successful close(), before the commit: readies every name the
  // commit will use, and tells in |*step| what the commit will do. A
  // bulletin rewritten in place first copies its old bytes into the new
  // file |kept_name| of |kept_in| and syncs it; undo() puts them back from
  // there. False on failure, with nothing committed.
  virtual bool prepare(Directory* kept_in, const char* kept_name, CommitStep* step) {
    (void)kept_in;
    (void)kept_name;
    *step = CommitStep();
    return true;
  }
  // Before prepare(): false, with errno EBUSY, while another program holds
  // the old bulletin open so that commit() could not replace it now (on
  // Windows, shared without its deletion); true otherwise, and for any
  // other failure, which commit() then meets itself.
  virtual bool free_to_commit() { return true; }
  // After a successful close(): puts the new bulletin in place. Checks once
  // more, on what it actually displaces, that it is none of the run's input
  // files, and puts that back and fails if it is. False on failure, with
  // nothing changed, unless left_part_written() says otherwise.
  virtual bool commit() = 0;
  // After a failed commit(): true when the old bulletin could not be kept
  // as it was. A rewrite in place that fails part-way leaves the old file
  // part-written where no copy of its old bytes could be kept (can_undo()
  // is false), or where that copy could not be written back.
  virtual bool left_part_written() const { return false; }
  // After a successful commit(): puts the old bulletin back (or removes the
  // new one where there was none). False when that cannot be done.
  virtual bool undo() = 0;
  // After a successful commit(): makes the change to the directory entry
  // durable, as sync_new_names() does (bulletin_output.h): true when synced
  // or when there is nothing to sync; false with errno otherwise, where
  // names_left_unsynced(errno) tells a directory the run could not open to
  // sync from a sync that failed. The run calls it once for each
  // directory().
  virtual bool sync_directory() = 0;
  // The directory whose entries commit() changes; a zero identity when
  // commit() changes none (a rewrite in place, a device).
  virtual FileIdentity directory() const = 0;
  // After every commit of the run: lets go of the old bulletin.
  virtual void settle() = 0;
  // Throws away a new bulletin that was not committed. Safe to call more
  // than once.
  virtual void discard() = 0;
  // After a successful close(): true when the new bulletin's bytes are the
  // old file's, read back and compared. The old file is then left as it
  // stands (its inode, times and names): the set gives it no commit step,
  // and discards the new copy. An old file that cannot be read is never
  // taken for unchanged.
  virtual bool unchanged() const { return false; }
  // True when commit() writes over the old file's bytes rather than putting
  // a new file in its place.
  virtual bool rewritten_in_place() const = 0;
  // False when undo() cannot put the old bulletin back (a bulletin
  // rewritten in place that may be written but not read).
  virtual bool can_undo() const { return true; }
  // True when an old bulletin stood at the path when the output was opened,
  // for the new one to take the place of.
  virtual bool replaces_old_file() const { return false; }
  // True when the bulletin goes straight to a device, a pipe or a standard
  // stream as it is written, with nothing to commit.
  virtual bool written_directly() const { return false; }
};

#endif  // KELDARAN_REPLACE_OUTPUT_FILE_H_
