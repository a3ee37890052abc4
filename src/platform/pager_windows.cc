// The pager on Windows: the command interpreter's own pipe to COMMAND.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/pager.h"

bool show_in_pager(const char* command, const std::string& text) {
  FILE* pager = _popen(command, "wb");
  if (pager == nullptr) return false;
  // A pager that quits early makes the write fail; that is no failure.
  fwrite(text.data(), 1, text.size(), pager);
  int status = _pclose(pager);
  // cmd.exe says 1 for a command it cannot find, as many programs do for
  // other reasons; only a pager that could not be run at all is a failure.
  return status != -1;
}

bool program_on_path(const char* name) {
  char found[MAX_PATH];
  std::string file = std::string(name) + ".exe";
  return SearchPathA(nullptr, file.c_str(), nullptr, sizeof found, found, nullptr) != 0;
}
