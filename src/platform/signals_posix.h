// The signals that end a run on POSIX systems, shared by the console (which
// catches them to clean up) and the file system (which holds them back while
// it commits).
#ifndef KELDARAN_PLATFORM_SIGNALS_POSIX_H_
#define KELDARAN_PLATFORM_SIGNALS_POSIX_H_

#include <signal.h>

// Has |handler| catch every signal whose default action ends the process
// (INT, TERM, HUP, QUIT, USR1, USR2, ALRM, VTALRM, PROF, XCPU, PWR, ABRT,
// IO, SYS, TRAP, STKFLT and the real-time signals), except those that mean
// the program itself is broken (SEGV, BUS, FPE, ILL): they end it, and the
// commit record covers them. A signal that a caller ignored (nohup, a
// script's background job) stays ignored. While the handler runs, the other
// caught signals wait.
void catch_fatal_signals(void (*handler)(int));

// Adds every signal that can be blocked, but those of a broken program, to
// the blocked set until restore_signal_mask(). Each block is ended by one
// restore; a block taken while another lives makes no call, and the mask
// from before the first comes back when the last ends.
void block_fatal_signals();
void restore_signal_mask();

#endif  // KELDARAN_PLATFORM_SIGNALS_POSIX_H_
