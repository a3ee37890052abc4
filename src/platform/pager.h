// The sysop's pager: a program that shows a long text a screen at a time.
// The POSIX and Windows forms live in pager_posix.cc and pager_windows.cc;
// which pager is used is decided above them.
#ifndef KELDARAN_PLATFORM_PAGER_H_
#define KELDARAN_PLATFORM_PAGER_H_

#include <cstddef>

// A pager fed as the text comes, so that a long text need not be held
// whole: started, written to a piece at a time, then waited for.
class PagerPipe {
 public:
  PagerPipe();
  // Waits for the pager, as finish() does.
  ~PagerPipe();
  PagerPipe(const PagerPipe&) = delete;
  PagerPipe& operator=(const PagerPipe&) = delete;
  // Runs |command| through the system's command interpreter, as a pager
  // is named in the environment, with what write() hands it on its
  // standard input. A pager that quits before it has read everything is no
  // failure. False when it could not be started.
  bool start(const char* command);
  // Hands it |size| more bytes; once the pager has quit they are dropped.
  void write(const char* data, size_t size);
  // Ends its input and waits for it to end. False when it could not be run
  // (the command was not found).
  bool finish();

 private:
  struct State;
  State* state_;
};

// True when a program called |name| is found on the search path.
bool program_on_path(const char* name);

#endif  // KELDARAN_PLATFORM_PAGER_H_
