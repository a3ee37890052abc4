#include "platform/signals_posix.h"

const int FATAL_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                             SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
const int FATAL_SIGNAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];

namespace {

sigset_t fatal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < FATAL_SIGNAL_COUNT; i++) sigaddset(&set, FATAL_SIGNALS[i]);
  return set;
}

}  // namespace

void catch_fatal_signals(void (*handler)(int)) {
  for (int i = 0; i < FATAL_SIGNAL_COUNT; i++) {
    struct sigaction old;
    if (::sigaction(FATAL_SIGNALS[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = fatal_set();
    ::sigaction(FATAL_SIGNALS[i], &action, nullptr);
  }
}

void block_fatal_signals(sigset_t* saved) {
  sigset_t set = fatal_set();
  ::sigprocmask(SIG_BLOCK, &set, saved);
}

void restore_signal_mask(const sigset_t* saved) { ::sigprocmask(SIG_SETMASK, saved, nullptr); }
