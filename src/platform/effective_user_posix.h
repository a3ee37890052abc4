// The user the POSIX platform files (file_system_posix.cc, lock_posix.cc)
// judge ownership by: this process's effective user, asked of the system
// once, and again after each switch of user (user_switch_posix.cc), the
// only place the program changes it.
#ifndef KELDARAN_PLATFORM_EFFECTIVE_USER_POSIX_H_
#define KELDARAN_PLATFORM_EFFECTIVE_USER_POSIX_H_

#include <sys/types.h>

uid_t effective_uid();

#endif  // KELDARAN_PLATFORM_EFFECTIVE_USER_POSIX_H_
