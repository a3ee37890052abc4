#include "platform/signals_posix.h"

#include "platform/signal_hold.h"

namespace {

// Signals that end the process by default and are caught. PIPE and XFSZ
// are not among them: the console ignores both, to see failed writes.
const int ENDING_SIGNALS[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Signals that mean the program is broken: never held back.
bool is_program_fault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
         signal_number == SIGILL;
}

// Calls |each| for every caught signal.
template <typename Each>
void for_each_caught(Each each) {
  for (int signal_number : ENDING_SIGNALS) each(signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
    each(signal_number);
#endif
}

sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_caught([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

}  // namespace

void catch_fatal_signals(void (*handler)(int)) {
  const sigset_t mask = caught_set();
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  // One call a signal puts the handler in and gives the old action back; a
  // signal that was ignored gets its old action again at once. Meanwhile
  // every caught signal waits, and one that was ignored and came in between
  // is dropped when SIG_IGN is put back, as it would have been.
  sigset_t saved;
  ::sigprocmask(SIG_BLOCK, &mask, &saved);
  for_each_caught([&](int signal_number) {
    struct sigaction old;
    if (::sigaction(signal_number, &action, &old) == 0 && old.sa_handler == SIG_IGN) {
      ::sigaction(signal_number, &old, nullptr);
    }
  });
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
}

namespace {

// The holds taken now, and the signal mask from before the first of them.
// A hold taken inside another (each step of the commit inside the hold of
// the whole commit) finds the signals held already and changes nothing, so
// it makes no call; the mask comes back when the last hold ends.
int holds_taken = 0;
sigset_t mask_before_holds;

}  // namespace

void block_fatal_signals() {
  if (holds_taken++ == 0) {
    sigset_t set;
    sigfillset(&set);
    for (int signal_number = 1; signal_number < NSIG; signal_number++) {
      if (is_program_fault(signal_number)) sigdelset(&set, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &set, &mask_before_holds);
  }
}

void restore_signal_mask() {
  if (holds_taken > 0 && --holds_taken > 0) return;
  ::sigprocmask(SIG_SETMASK, &mask_before_holds, nullptr);
}

FatalSignalHold::FatalSignalHold() { block_fatal_signals(); }
FatalSignalHold::~FatalSignalHold() { restore_signal_mask(); }
