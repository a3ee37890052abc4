// A bulletin's output: where one bulletin path is written, and the steps
// that put it there (OutputFile, output_file.h), written once for
// every platform over the file system's primitives. The way is chosen by
// choose_placement() (placement.h); each way has one state machine here:
//
//   replaced output    WRITTEN -> COMMITTED -> SETTLED, or -> DISCARDED;
//                      undo takes COMMITTED back to WRITTEN. A new file, or
//                      a whole replacement: the new bulletin is written into
//                      a temporary beside the old one (unnamed until the
//                      commit is prepared, where the file system has such
//                      files) and takes the name at commit.
//   in-place output    the new bytes wait in a scratch file; the old bytes
//                      are copied beside the commit record (or into a
//                      scratch file) and synced before commit writes the
//                      new ones over them; undo writes the old ones back.
//   direct output      a device, a pipe or the run's own standard stream,
//                      written as it goes; commit does nothing.
#ifndef KELDARAN_REPLACE_BULLETIN_OUTPUT_H_
#define KELDARAN_REPLACE_BULLETIN_OUTPUT_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "replace/output_file.h"

// A scratch directory that was tried for a bulletin rewritten in place,
// and the system's reason why no scratch file could be made there.
struct ScratchTried {
  std::string directory;
  // The bulletin's own directory (|directory| is then empty where the
  // system cannot tell its path).
  bool beside_bulletin = false;
  int error = 0;
};

// Prepares |path| to receive a new bulletin. Null when the path cannot take
// one: a missing or read-only directory, a directory, a file that may not
// be written, a link that may not be followed, or a bulletin to rewrite in
// place for whose new bytes no scratch file could be made (then
// |*scratch_tried|, when given, holds each directory tried; else it is left
// empty). A path that names one of the |input_count| files of |inputs| is
// refused with EEXIST.
std::unique_ptr<OutputFile> open_bulletin_output(
    FileSystem* file_system, const char* path, const FileIdentity* inputs, int input_count,
    std::vector<ScratchTried>* scratch_tried = nullptr);
// The same, where the walk to the directory of |path|'s last name was made
// already (for the run's lock of that directory): |walked| is the directory
// open_directory_of() gave for |path| and |walked_name| the name; null
// |walked| walks |path| anew.
std::unique_ptr<OutputFile> open_bulletin_output(FileSystem* file_system, const char* path,
                                                 std::unique_ptr<Directory> walked,
                                                 const std::string& walked_name,
                                                 const FileIdentity* inputs, int input_count,
                                                 std::vector<ScratchTried>* scratch_tried);

// A scratch file with no name for the bytes of the bulletin in |beside|:
// in the system's first temporary directory (TMPDIR, say), else beside the
// bulletin where its directory takes a file with no name, else in the
// system's other temporary directories (/tmp). Null when none takes one;
// |*tried| (when not null) then holds each directory tried, with its reason.
std::unique_ptr<PlainFile> open_scratch_for(FileSystem* file_system, Directory* beside,
                                            std::vector<ScratchTried>* tried);

// Makes the entries of |directory| durable after the run changed them.
// True when they were synced, or where the file system has no directory
// sync (it cannot sync one, or only through a descriptor a directory cannot
// have): then they are as durable as it makes them. False, errno set,
// otherwise.
bool sync_new_names(Directory* directory);

// After sync_new_names() failed with |error|: true when the run could not
// open the directory to sync it (this user may search it but not read it):
// the new names stand, but a power cut may lose them. False for a sync that
// failed.
bool names_left_unsynced(int error);

// True when |a| and |b| hold the same bytes: their sizes first, then both
// read in blocks from offset 0. False when either cannot be read. Allocates
// nothing.
bool same_bytes(PlainFile* a, PlainFile* b);

// True when |file|, read from where it stands to its end, holds exactly
// the |size| bytes of |data|: what --list tells as an unchanged bulletin,
// by the rule of same_bytes(). False when it cannot be read. Allocates
// nothing.
bool input_holds_bytes(InputFile* file, const char* data, size_t size);

// Copies all of |from| (from offset 0) over the start of |to|, then cuts
// |to| to that length and syncs it. Allocates nothing.
bool copy_over(PlainFile* from, PlainFile* to);

#endif  // KELDARAN_REPLACE_BULLETIN_OUTPUT_H_
