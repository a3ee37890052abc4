#include <exception>

#include "platform/console.h"
#include "platform/file_system.h"
#include "run/console_screens.h"
#include "run/run.h"

int main(int argc, char** argv) {
  std::unique_ptr<Console> console = make_console();
  std::unique_ptr<FileSystem> file_system = make_file_system();
  int status = 1;
  try {
    status = run_keldaran(argc, argv, file_system.get(), console.get());
  } catch (const std::exception&) {
    // Out of memory, say: the run's files were thrown away as it unwound;
    // the failure is told, and the console is still left as the shell
    // expects it.
    remove_pending_temporary_files();
    show_memory_failure(console.get());
  }
  console->end_run();
  return status;
}
