// Holds back, for the life of the object, the signals (on Windows the
// console control handler) that would end the run, so that a step that
// must not be cut in two (a commit, a temporary's registration and
// creation) is never cut in two. Holds nest.
#ifndef KELDARAN_PLATFORM_SIGNAL_HOLD_H_
#define KELDARAN_PLATFORM_SIGNAL_HOLD_H_

#ifndef _WIN32
#include <signal.h>
#endif

class FatalSignalHold {
 public:
  FatalSignalHold();
  ~FatalSignalHold();
  FatalSignalHold(const FatalSignalHold&) = delete;
  FatalSignalHold& operator=(const FatalSignalHold&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_;
#endif
};

#endif  // KELDARAN_PLATFORM_SIGNAL_HOLD_H_
