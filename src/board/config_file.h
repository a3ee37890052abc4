// Opening, finding and reading the configuration file: one way for the run
// and for --check.
#ifndef KELDARAN_BOARD_CONFIG_FILE_H_
#define KELDARAN_BOARD_CONFIG_FILE_H_

#include <memory>

#include "config/config.h"
#include "config/load_config.h"
#include "platform/file_system.h"
#include "platform/messages.h"

// The configuration file used when the command line names none.
constexpr const char DEFAULT_CONFIG_PATH[] = "KELDARAN.CFG";

// The configuration file of a run, open while the run lives.
struct ConfigFile {
  // As it was opened: the path the command line named, or the default name
  // as found in the current directory.
  const char* path = nullptr;
  std::unique_ptr<InputFile> file;
  char found_path[CONFIG_VALUE_MAX + 1];
};

enum class ConfigRead { READ, NOT_OPENED, NOT_READ, PIPE_LEFT_UNREAD };

// Opens the configuration file |named_path| names, or, when it is null, the
// default name (looked for in the current directory in any case, as on
// the system the name comes from), and reads it into |config| and
// |source|. A named pipe is left unopened unless |open_pipe| is set, since
// opening it waits for a program to write it. A failure is told in
// |messages|, with the usage line when the default name was not found.
ConfigRead read_config_file(FileSystem* file_system, const char* named_path, bool open_pipe,
                            ConfigFile* opened, Config* config, ConfigSource* source,
                            Messages* messages);

#endif  // KELDARAN_BOARD_CONFIG_FILE_H_
