#include "platform/console.h"
#include "platform/file_system.h"
#include "run/run.h"

int main(int argc, char** argv) {
  std::unique_ptr<Console> console = make_console();
  std::unique_ptr<FileSystem> file_system = make_file_system();
  int status = run_keldaran(argc, argv, file_system.get(), console.get());
  console->end_run();
  return status;
}
