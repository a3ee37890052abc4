// What the POSIX lock files (lock_posix.cc) need of the POSIX directories
// of file_system_posix.cc, and nothing else should use.
#ifndef KELDARAN_PLATFORM_DIRECTORY_POSIX_H_
#define KELDARAN_PLATFORM_DIRECTORY_POSIX_H_

#include <sys/stat.h>

#include <memory>

#include "platform/file_system.h"

// The descriptor of |directory|, which stays its owner's; -1 for a
// directory that is not one of this file system's.
int posix_directory_descriptor(Directory* directory);

// A directory over |fd|, open for search at least, which it takes.
std::unique_ptr<Directory> posix_directory(int fd);

// The same, where fstat of |fd| has already said |opened|.
std::unique_ptr<Directory> posix_directory(int fd, const struct stat& opened);

#endif  // KELDARAN_PLATFORM_DIRECTORY_POSIX_H_
