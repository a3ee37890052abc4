// The console on POSIX systems: standard output, a terminal or not.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/signals_posix.h"
#include "platform/terminal_console.h"

namespace {

void write_standard_output(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // Nobody is left to tell; the bulletins matter more.
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

int64_t monotonic_milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool standard_output_is_terminal = false;

// A run cut short by a signal leaves no temporary bulletin behind and no
// coloured prompt; then the signal takes its usual course.
void on_fatal_signal(int signal_number) {
  remove_pending_temporary_files();
  if (standard_output_is_terminal) {
    static const char kReset[] = "\033[0m\r\n";
    ssize_t ignored = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_signal_handlers() {
  // A closed pipe on standard output must not stop the bulletins.
  ::signal(SIGPIPE, SIG_IGN);
  // A file-size limit turns into a failed write, reported and cleaned up.
  ::signal(SIGXFSZ, SIG_IGN);
  catch_fatal_signals(on_fatal_signal);
}

}  // namespace

std::unique_ptr<Console> make_console() {
  ConsoleOutput output = {write_standard_output, monotonic_milliseconds};
  standard_output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  install_signal_handlers();
  if (standard_output_is_terminal) return std::make_unique<TerminalConsole>(output);
  return std::make_unique<LogConsole>(output);
}
