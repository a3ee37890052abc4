// A bulletin that another program holds open: on Windows a door that shows
// it to a caller may hold it shared with no writer and no rename, and the
// file system's step on it fails with EBUSY. Such a step is tried again
// after a short pause, for as long as the run would wait for another run's
// lock; every other failure is final at once.
#ifndef KELDARAN_REPLACE_IN_USE_H_
#define KELDARAN_REPLACE_IN_USE_H_

#include <cerrno>

#include "platform/file_system.h"

// The pause between two tries of a step on a file in use.
constexpr int IN_USE_PAUSE_MS = 100;

// True when a step that failed with |error| after |waited_ms| of tries may
// be tried again within |wait_seconds|.
inline bool try_again_while_in_use(int error, long waited_ms, int wait_seconds) {
  return error == EBUSY && waited_ms < wait_seconds * 1000L;
}

// Runs |step| (true on success, errno set on failure) until it succeeds, it
// fails for another reason than EBUSY, or |wait_seconds| have gone by in
// pauses of IN_USE_PAUSE_MS. Returns the last try's result, errno as it
// left it; |*waited_ms|, when given, is the time paused before that try.
template <typename Step>
bool retry_while_in_use(FileSystem* file_system, int wait_seconds, Step&& step,
                        long* waited_ms = nullptr) {
  for (long waited = 0;; waited += IN_USE_PAUSE_MS) {
    if (waited_ms != nullptr) *waited_ms = waited;
    errno = 0;
    if (step()) return true;
    if (!try_again_while_in_use(errno, waited, wait_seconds)) return false;
    file_system->pause(IN_USE_PAUSE_MS);
  }
}

#endif  // KELDARAN_REPLACE_IN_USE_H_
