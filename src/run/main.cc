#include <exception>

#include "platform/console.h"
#include "platform/file_system.h"
#include "run/check_command.h"
#include "run/console_screens.h"
#include "run/diagnostics.h"
#include "run/messages.h"
#include "run/options.h"
#include "run/run.h"

int main(int argc, char** argv) {
  CommandLine command_line = parse_command_line(argc, argv);
  switch (command_line.command) {
    case Command::HELP:
      write_standard_output_text(help_text());
      return 0;
    case Command::VERSION:
      write_standard_output_text(version_text());
      return 0;
    case Command::USAGE_ERROR:
      write_standard_error_text("keldaran: " + command_line.mistake + "\n" + usage_line() + "\n");
      return 2;
    case Command::RUN:
    case Command::CHECK:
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
    return status;
  }

  std::unique_ptr<Console> console = make_console(command_line.quiet);
  int status = 1;
  try {
    status = run_keldaran(command_line, file_system.get(), console.get(), &messages);
  } catch (const std::exception&) {
    // Out of memory, say: the run's files were thrown away as it unwound;
    // the failure is told, and the console is still left as the shell
    // expects it.
    remove_pending_temporary_files();
    show_memory_failure(console.get());
    report_memory_failure(&messages);
  }
  console->end_run();
  // Only now, so that a terminal shows them below its last screen.
  write_standard_error_text(messages.text());
  return status;
}
