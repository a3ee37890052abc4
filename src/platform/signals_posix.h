// The signals that end a run on POSIX systems, shared by the console (which
// catches them to clean up) and the file system (which holds them back while
// it commits).
#ifndef KELDARAN_PLATFORM_SIGNALS_POSIX_H_
#define KELDARAN_PLATFORM_SIGNALS_POSIX_H_

#include <signal.h>

// Every catchable signal whose default action ends the process: INT, TERM,
// HUP, QUIT, USR1, USR2, ALRM, VTALRM, PROF and XCPU.
extern const int FATAL_SIGNALS[];
extern const int FATAL_SIGNAL_COUNT;

// Has |handler| catch each fatal signal that was not ignored when the run
// started: one that a caller ignored (nohup, a script's background job)
// stays ignored. While the handler runs, the other fatal signals wait.
void catch_fatal_signals(void (*handler)(int));

// Adds the fatal signals to the blocked set, keeping the old mask in
// |*saved| for restore_signal_mask().
void block_fatal_signals(sigset_t* saved);
void restore_signal_mask(const sigset_t* saved);

#endif  // KELDARAN_PLATFORM_SIGNALS_POSIX_H_
