/*
 * Finds, opens and reads the configuration, and tells a failure through the reports of
 * diagnostics.cc. The path goes into |opened| before anything can fail, so the caller can name the
 * file whatever the result. Reading starts only once a file is open.
 */
#include "board/config_file.h"

#include <cerrno>

#include "board/diagnostics.h"
#include "options/options.h"
#include "platform/path_probe.h"

ConfigRead read_config_file(FileSystem* file_system, const char* named_path, bool open_pipe,
                            ConfigFile* opened, Config* config, ConfigSource* source,
                            Messages* messages) {
  opened->path = named_path != nullptr ? named_path : DEFAULT_CONFIG_PATH;
  if (!open_pipe && probe_path_kind(opened->path).is_pipe) return ConfigRead::PIPE_LEFT_UNREAD;
  errno = 0;
  opened->file = file_system->open_input(opened->path);
  // Saved at once: the search for the name below may change errno before the failure is told.
  int error = errno;
  if (!opened->file && named_path == nullptr &&
      file_system->find_name_ignoring_case(DEFAULT_CONFIG_PATH, opened->found_path,
                                           sizeof opened->found_path)) {
    // This points into |opened| itself, so the path is good only while |opened| stays where it is:
    // a ConfigFile moved elsewhere would still point into the old one.
    opened->path = opened->found_path;
    if (!open_pipe && probe_path_kind(opened->path).is_pipe) return ConfigRead::PIPE_LEFT_UNREAD;
    errno = 0;
    opened->file = file_system->open_input(opened->path);
    error = errno;
  }
  if (!opened->file) {
    report_open_failure(messages, "", FileRole::CONFIGURATION, opened->path, OpenKind::INPUT,
                        error);
    if (named_path == nullptr) messages->add_plain(usage_line());
    return ConfigRead::NOT_OPENED;
  }
  // Only a regular file is read past its last value, for lines added by
  // mistake: anything else might never end.
  errno = 0;
  if (!load_config(opened->file.get(), config, source, probe_path_kind(opened->path).is_regular)) {
    report_read_failure(messages, "", FileRole::CONFIGURATION, opened->path, errno);
    return ConfigRead::NOT_READ;
  }
  return ConfigRead::READ;
}
