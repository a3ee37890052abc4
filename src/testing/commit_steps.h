// Commit steps as a run records them, for tests that leave a record of
// their own on a memory file system.
#ifndef KELDARAN_TESTING_COMMIT_STEPS_H_
#define KELDARAN_TESTING_COMMIT_STEPS_H_

#include <string>

#include "replace/output_file.h"
#include "testing/memory_file_system.h"

// Bulletin |bulletin| (0 ANSI, 1 ASCII, 2 RIP) named |name| in |directory|
// of a MemoryFileSystem, replaced by the new file |new_identity|; its old
// file |old_identity| (none when its inode is 0) waits under the
// temporary's name or the backup's, both of the forms a run makes.
inline CommitStep replaced_step(int bulletin, const std::string& directory,
                                const std::string& name, const FileIdentity& old_identity,
                                const FileIdentity& new_identity) {
  CommitStep step;
  step.kind = CommitStep::REPLACED;
  step.bulletin = bulletin;
  step.directory = directory;
  step.directory_identity = MemoryFileSystem::identity_of(directory);
  step.name = name;
  step.temporary = "." + name + ".keldaran-aaaaaa";
  step.backup = "." + name + ".keldaran-bbbbbb";
  step.has_old = old_identity.inode != 0;
  step.old_identity = old_identity;
  step.new_identity = new_identity;
  return step;
}

#endif  // KELDARAN_TESTING_COMMIT_STEPS_H_
