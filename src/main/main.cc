#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "board/diagnostics.h"
#include "options/options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/format_text.h"
#include "platform/messages.h"
#include "platform/quoting.h"
#include "preview/preview_command.h"
#include "run/check_command.h"
#include "run/console_screens.h"
#include "run/run.h"

namespace {

// The status to end with once everything is written: as coreutils'
// close_stdout does, a write to standard output or standard error that
// failed makes it 1, and one to standard output is told on standard error.
// |bulletins_placed| when the run put its bulletins in place: they stay.
int status_after_writes(int status, bool bulletins_placed) {
  if (int error = standard_output_write_error()) {
    write_standard_error_text(standard_output_failure(error, bulletins_placed) + "\n");
    return 1;
  }
  return standard_error_write_error() != 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command_line = parse_command_line(argc, argv);
  // -C: everything after it, --help included, happens in that directory.
  if (command_line.command != Command::USAGE_ERROR) {
    for (const char* directory : command_line.directories) {
      if (!change_directory(directory)) {
        write_standard_error_text(
            format_text("keldaran: cannot change to the directory %s (-C): %s\n",
                        quoted_system_text(directory).c_str(), strerror(errno)));
        return status_after_writes(1, false);
      }
    }
  }
  switch (command_line.command) {
    case Command::HELP:
      write_standard_output_text(help_text());
      return status_after_writes(0, false);
    case Command::VERSION:
      write_standard_output_text(version_text());
      return status_after_writes(0, false);
    case Command::USAGE_ERROR:
      write_standard_error_text("keldaran: " + command_line.mistake + "\n" + usage_line() + "\n");
      return status_after_writes(2, false);
    case Command::RUN:
    case Command::CHECK:
    case Command::LIST:
    case Command::PREVIEW:
    case Command::SHOW:
      break;
  }

  std::unique_ptr<FileSystem> file_system = make_file_system();
  Messages messages;
  if (command_line.command == Command::CHECK) {
    std::string report;
    int status = run_check(command_line, file_system.get(),
                           standard_output_form() == ConsoleForm::TERMINAL, &report, &messages);
    write_standard_output_text(report);
    write_standard_error_text(messages.text());
    return status_after_writes(status, false);
  }

  if (command_line.command == Command::LIST || command_line.command == Command::PREVIEW ||
      command_line.command == Command::SHOW) {
    int status = run_preview_command(command_line, file_system.get(), &messages);
    write_standard_error_text(messages.text());
    return status_after_writes(status, false);
  }

  std::unique_ptr<Console> console = make_console(command_line.quiet);
  int status = 1;
  try {
    status = run_keldaran(command_line, file_system.get(), console.get(), &messages);
  } catch (const std::exception& failure) {
    // Out of memory, say: the run's files were thrown away as it unwound;
    // the failure is told with its own cause, and the console is still left
    // as the shell expects it.
    remove_pending_temporary_files();
    bool out_of_memory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
    if (out_of_memory) show_memory_failure(console.get());
    report_stopping_failure(&messages, out_of_memory ? nullptr : failure.what(),
                            bulletins_were_replaced());
  }
  std::string stopped_by = signal_after_replacement_name();
  if (!stopped_by.empty()) {
    // It came too late to undo anything: the run ended as it would have.
    messages.add("stopped by %s after every bulletin was replaced", stopped_by.c_str());
  }
  console->end_run();
  // Only now, so that a terminal shows them below its last screen.
  write_standard_error_text(messages.text());
  return status_after_writes(status, status == 0);
}
