// The pager on Windows: the command interpreter's own pipe to COMMAND.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/pager.h"

struct PagerPipe::State {
  FILE* pager = nullptr;
};

PagerPipe::PagerPipe() : state_(new State) {}

PagerPipe::~PagerPipe() {
  finish();
  delete state_;
}

bool PagerPipe::start(const char* command) {
  state_->pager = _popen(command, "wb");
  return state_->pager != nullptr;
}

void PagerPipe::write(const char* data, size_t size) {
  // A pager that quits early makes the write fail; that is no failure.
  if (state_->pager != nullptr) fwrite(data, 1, size, state_->pager);
}

bool PagerPipe::finish() {
  if (state_->pager == nullptr) return false;
  int status = _pclose(state_->pager);
  state_->pager = nullptr;
  // cmd.exe says 1 for a command it cannot find, as many programs do for
  // other reasons; only a pager that could not be run at all is a failure.
  return status != -1;
}

bool program_on_path(const char* name) {
  char found[MAX_PATH];
  std::string file = std::string(name) + ".exe";
  return SearchPathA(nullptr, file.c_str(), nullptr, sizeof found, found, nullptr) != 0;
}
