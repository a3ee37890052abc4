// How one bulletin path is to be written, decided from what stands there
// now. The same on every platform: the platforms only tell the facts
// (platform/file_system.h).
//
//   new file          nothing stands there: a temporary beside it is renamed
//                     to the name at commit;
//   replace whole     a regular file of one name: a temporary beside it, made
//                     the same as the old file, takes its place at commit by
//                     an exchange (or a rename, the old file keeping a second
//                     name until the run settles);
//   rewrite in place  a regular file whose name a new file could not take
//                     without losing what the old file is (it has other
//                     names, its name is fixed, the temporary could not be
//                     made the same, the directory takes no new file): its
//                     bytes are written over at commit, a copy of the old
//                     ones kept for undo;
//   write directly    a device or a pipe, which cannot be replaced;
//   refuse            a directory, or one of the run's own input files.
#ifndef KELDARAN_REPLACE_PLACEMENT_H_
#define KELDARAN_REPLACE_PLACEMENT_H_

#include "platform/file_system.h"

struct PlacementChoice {
  enum Way { NEW_FILE, REPLACE_WHOLE, REWRITE_IN_PLACE, WRITE_DIRECTLY, REFUSE };
  Way way = REFUSE;
  // For a refusal: the errno the open fails with.
  int error = 0;
};

// The way to write over |facts|; |is_input| when the file there is one of
// the run's own input files.
PlacementChoice choose_placement(const EntryFacts& facts, bool is_input);

// After a temporary for a whole replacement could not be made (|error|):
// true when a rewrite in place can still keep the old file as it is (the
// temporary could not be given the old file's owner or attributes, or the
// directory takes no new file), false when the open must fail.
bool rewrite_in_place_instead(int error);

#endif  // KELDARAN_REPLACE_PLACEMENT_H_
