// The console on POSIX systems: standard output, a terminal or not.
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/signals_posix.h"
#include "platform/terminal_console.h"

namespace {

// The first failure of a write to standard output and standard error.
int output_error = 0;
int error_error = 0;

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      int* first = fd == STDOUT_FILENO ? &output_error : &error_error;
      if (*first == 0) *first = errno;
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void write_standard_output(const char* data, size_t size) { write_all(STDOUT_FILENO, data, size); }

int64_t monotonic_milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool standard_output_is_terminal = false;
// What a terminal is sent when a signal ends the run: its colours reset,
// unless it was given none.
const char* terminal_reset = "\033[0m\r\n";

// The name of |signal_number| as the messages give it ("SIGTERM"). Safe in
// a signal handler: a fixed text.
const char* signal_name(int signal_number) {
  static const struct {
    int number;
    const char* name;
  } NAMES[] = {
      {SIGINT, "SIGINT (interrupt)"},
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP (hang-up)"},
      {SIGQUIT, "SIGQUIT"},
      {SIGUSR1, "SIGUSR1"},
      {SIGUSR2, "SIGUSR2"},
      {SIGALRM, "SIGALRM (a timer)"},
      {SIGVTALRM, "SIGVTALRM (a timer)"},
      {SIGPROF, "SIGPROF (a timer)"},
      {SIGXCPU, "SIGXCPU (the CPU time limit)"},
      {SIGABRT, "SIGABRT"},
      {SIGTRAP, "SIGTRAP"},
      {SIGSYS, "SIGSYS"},
#ifdef SIGPWR
      {SIGPWR, "SIGPWR (power failing)"},
#endif
#ifdef SIGIO
      {SIGIO, "SIGIO"},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, "SIGSTKFLT"},
#endif
  };
  const char* name = "a signal";
  for (const auto& known : NAMES) {
    if (known.number == signal_number) name = known.name;
  }
#ifdef SIGRTMIN
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) name = "a real-time signal";
#endif
  return name;
}

// Tells standard error which signal stopped the run before its bulletins
// were replaced. Safe in a signal handler: only fixed texts and write(2).
void write_signal_notice(int signal_number) {
  const char* start = "keldaran: stopped by ";
  const char* name = signal_name(signal_number);
  const char* end = " before the end of the run; unfinished bulletins were removed\n";
  write_all(STDERR_FILENO, start, strlen(start));
  write_all(STDERR_FILENO, name, strlen(name));
  write_all(STDERR_FILENO, end, strlen(end));
}

// The first signal that came once every bulletin was in place (one held
// back while they were put in place comes then), or 0.
volatile sig_atomic_t signal_after_replacement = 0;

// A run cut short by a signal leaves no temporary bulletin behind and no
// coloured prompt; then the signal takes its usual course. Once every
// bulletin is in place there is nothing left to undo: the run ends as it
// was about to, summary and all, and says it was stopped; a second signal
// of the same kind ends it at once.
void on_fatal_signal(int signal_number) {
  if (bulletins_were_replaced()) {
    if (signal_after_replacement == 0) signal_after_replacement = signal_number;
    ::signal(signal_number, SIG_DFL);
    return;
  }
  remove_pending_temporary_files();
  if (standard_output_is_terminal) {
    ssize_t ignored = ::write(STDOUT_FILENO, terminal_reset, strlen(terminal_reset));
    (void)ignored;
  }
  write_signal_notice(signal_number);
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

ConsoleForm standard_output_form() {
  const char* term = ::getenv("TERM");
  const char* no_colour = ::getenv("NO_COLOR");
  return choose_console_form(::isatty(STDOUT_FILENO) == 1,
                             term == nullptr || term[0] == '\0' || strcmp(term, "dumb") == 0,
                             no_colour != nullptr && no_colour[0] != '\0');
}

std::unique_ptr<Console> make_console(bool quiet) {
  ConsoleOutput output = {write_standard_output, monotonic_milliseconds};
  ConsoleForm form = standard_output_form();
  if (too_narrow_for_console()) form = ConsoleForm::LOG;
  standard_output_is_terminal = form != ConsoleForm::LOG && !quiet;
  if (form == ConsoleForm::TERMINAL_WITHOUT_COLOUR) terminal_reset = "\r\n";
  install_signal_handlers();
  if (quiet) return std::make_unique<LogConsole>(output, true);
  if (form == ConsoleForm::LOG) return std::make_unique<LogConsole>(output);
  return std::make_unique<TerminalConsole>(output, form == ConsoleForm::TERMINAL);
}

bool standard_output_size(int* columns, int* rows) {
  winsize size;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

bool prepare_standard_output_for_sequences() { return true; }

void write_standard_output_text(const std::string& text) {
  write_all(STDOUT_FILENO, text.data(), text.size());
}

void write_standard_error_text(const std::string& text) {
  write_all(STDERR_FILENO, text.data(), text.size());
}

int standard_output_write_error() { return output_error; }

std::string signal_after_replacement_name() {
  int signal_number = signal_after_replacement;
  return signal_number != 0 ? signal_name(signal_number) : std::string();
}

int standard_error_write_error() { return error_error; }
