// The sysop's pager: a program that shows a long text a screen at a time.
// The POSIX and Windows forms live in pager_posix.cc and pager_windows.cc;
// which pager is used is decided above them.
#ifndef KELDARAN_PLATFORM_PAGER_H_
#define KELDARAN_PLATFORM_PAGER_H_

#include <string>

// Runs |command| through the system's command interpreter, as a pager is
// named in the environment, with |text| on its standard input, and waits
// for it to end. A pager that quits before it has read everything is no
// failure. False when it could not be started.
bool show_in_pager(const char* command, const std::string& text);

// True when a program called |name| is found on the search path.
bool program_on_path(const char* name);

#endif  // KELDARAN_PLATFORM_PAGER_H_
