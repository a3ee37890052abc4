#include "platform/signal_hold.h"
#include "platform/signals_windows.h"

#include <windows.h>

namespace {

// A critical section, not a plain lock: the file system holds the handler
// back inside steps that are themselves held (a commit's own creation of a
// backup name), and a critical section may be entered again by its owner.
struct HeldSteps {
  HeldSteps() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};

// Made before main(), so before the handler can be installed.
HeldSteps held_steps;

}  // namespace

void hold_console_control() { EnterCriticalSection(&held_steps.section); }

void release_console_control() { LeaveCriticalSection(&held_steps.section); }

void stop_held_steps() { EnterCriticalSection(&held_steps.section); }

FatalSignalHold::FatalSignalHold() { hold_console_control(); }
FatalSignalHold::~FatalSignalHold() { release_console_control(); }
