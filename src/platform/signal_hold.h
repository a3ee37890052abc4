// Holds back, for the life of the object, the signals that would end the run
// (the same as FileSystem::hold_signals(): on POSIX systems every signal
// that can be blocked but those of a broken program; on Windows the console
// control handler), so that one step of a bulletin's output that must not
// be cut in two (a temporary's registration and creation, the commit of one
// bulletin, its undo, the removal of its new or its old file) is never cut
// in two. It holds the machine's own signals, whatever file system the run
// works on. Holds nest: with one another, and inside
// FileSystem::hold_signals(), which holds the whole set's commit.
#ifndef KELDARAN_PLATFORM_SIGNAL_HOLD_H_
#define KELDARAN_PLATFORM_SIGNAL_HOLD_H_

class FatalSignalHold {
 public:
  FatalSignalHold();
  ~FatalSignalHold();
  FatalSignalHold(const FatalSignalHold&) = delete;
  FatalSignalHold& operator=(const FatalSignalHold&) = delete;
};

#endif  // KELDARAN_PLATFORM_SIGNAL_HOLD_H_
