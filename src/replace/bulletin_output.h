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

#include "platform/file_system.h"
#include "replace/output_file.h"

// Prepares |path| to receive a new bulletin. Null when the path cannot take
// one: a missing or read-only directory, a directory, a file that may not
// be written, a link that may not be followed. A path that names one of the
// |input_count| files of |inputs| is refused with EEXIST.
std::unique_ptr<OutputFile> open_bulletin_output(FileSystem* file_system, const char* path,
                                                 const FileIdentity* inputs, int input_count);

// Copies all of |from| (from offset 0) over the start of |to|, then cuts
// |to| to that length and syncs it. Allocates nothing.
bool copy_over(PlainFile* from, PlainFile* to);

#endif  // KELDARAN_REPLACE_BULLETIN_OUTPUT_H_
