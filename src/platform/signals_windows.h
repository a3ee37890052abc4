// What stands in for blocked signals on Windows. The console control handler
// (Ctrl-C, Ctrl-Break, a closed window) runs on a thread of its own and ends
// the process outright; the file system holds it back around the steps that
// must not be cut in two: the commit of the bulletins, and a temporary
// file's registration and creation.
#ifndef KELDARAN_PLATFORM_SIGNALS_WINDOWS_H_
#define KELDARAN_PLATFORM_SIGNALS_WINDOWS_H_

// Keeps the handler waiting until the matching release. Holds nest on one
// thread.
void hold_console_control();
void release_console_control();

// For the handler: waits until no step is held, and keeps any new one from
// starting for the rest of the process's life, which the handler then ends.
void stop_held_steps();

#endif  // KELDARAN_PLATFORM_SIGNALS_WINDOWS_H_
