#include "preview/dry_run.h"

#include <cerrno>
#include <cstdlib>

#include "config/config_break.h"
#include "config/config_check.h"
#include "platform/console.h"
#include "platform/path_probe.h"
#include "run/diagnostics.h"
#include "run/options.h"
#include "run/run.h"

namespace {

// As long as a run waits for another run of its configuration:
// KELDARAN_LOCK_WAIT seconds, 300 without it.
int lock_wait_seconds() {
  const char* setting = getenv("KELDARAN_LOCK_WAIT");
  if (setting == nullptr || *setting == '\0') return 300;
  char* end = nullptr;
  long seconds = strtol(setting, &end, 10);
  if (*end != '\0' || seconds < 0) return 300;
  return seconds > 86400 ? 86400 : static_cast<int>(seconds);
}

// Waits until no run of the configuration holds its lock. The lock is
// taken only to see that it is free, and let go with the file.
bool wait_for_run(InputFile* config_file, const char* config_path, FileSystem* file_system,
                  Messages* messages) {
  constexpr int PAUSE_MS = 100;
  if (config_file->try_lock() != InputFile::Lock::BUSY) return true;
  write_standard_error_text("keldaran: " + visible_text(config_path) +
                            ": waiting for the run of this configuration to end\n");
  const long wait_ms = lock_wait_seconds() * 1000L;
  for (long waited = 0; waited < wait_ms; waited += PAUSE_MS) {
    file_system->pause(PAUSE_MS);
    if (config_file->try_lock() != InputFile::Lock::BUSY) return true;
  }
  report_lock_failure(messages, config_path, lock_wait_seconds());
  return false;
}

}  // namespace

bool open_dry_run(const char* named_path, FileSystem* file_system, Messages* messages,
                  DryRun* dry_run) {
  const char* config_path = named_path != nullptr ? named_path : DEFAULT_CONFIG_PATH;
  errno = 0;
  std::unique_ptr<InputFile> config_file = file_system->open_input(config_path);
  int error = errno;
  // The default name comes from a system whose file names ignore case.
  if (!config_file && named_path == nullptr &&
      file_system->find_name_ignoring_case(DEFAULT_CONFIG_PATH, dry_run->found_config_path,
                                           sizeof dry_run->found_config_path)) {
    config_path = dry_run->found_config_path;
    errno = 0;
    config_file = file_system->open_input(config_path);
    error = errno;
  }
  dry_run->config_path = config_path;
  if (!config_file) {
    report_open_failure(messages, "", FileRole::CONFIGURATION, config_path, OpenKind::INPUT, error);
    if (named_path == nullptr) messages->add_plain(usage_line());
    return false;
  }
  if (!wait_for_run(config_file.get(), config_path, file_system, messages)) return false;
  errno = 0;
  if (!load_config(config_file.get(), &dry_run->config, dry_run->source.get(),
                   probe_path(config_path).is_regular)) {
    report_read_failure(messages, "", FileRole::CONFIGURATION, config_path, errno);
    return false;
  }
  config_file.reset();
  for (const ConfigWarning& warning :
       check_config(dry_run->config, *dry_run->source, config_path, CheckScope::RUN)) {
    messages->add("%s%s", config_location(config_path, warning.line).c_str(), warning.text.c_str());
  }
  // A run would refuse it; what it would make of it is still shown, for
  // the sysop to see what went wrong.
  ConfigBreak broken;
  if (find_config_break(*dry_run->source, &broken)) {
    messages->add("%s%s; a run refuses it without --force, and it is read here as it stands",
                  config_location(config_path, broken.line).c_str(), broken.what.c_str());
  }
  const char* user_file = dry_run->config.user_file;
  errno = 0;
  dry_run->user_file = file_system->open_input(user_file);
  if (!dry_run->user_file) {
    error = errno;
    report_open_failure(messages,
                        config_location(config_path, dry_run->source->line[USER_FILE_VALUE - 1]),
                        FileRole::USER_FILE, user_file, OpenKind::INPUT, error);
    return false;
  }
  return true;
}

bool scan_dry_run(DryRun* dry_run, RecordCallback on_record, DonorCallback on_donor,
                  ExcludedCallback on_excluded, void* context, Messages* messages,
                  ScanResult* scan) {
  const char* user_file = dry_run->config.user_file;
  std::string where =
      config_location(dry_run->config_path, dry_run->source->line[USER_FILE_VALUE - 1]);
  errno = 0;
  *scan = scan_users(dry_run->user_file.get(), dry_run->config, on_record, on_donor, context,
                     on_excluded);
  if (scan->read_failed) {
    report_read_failure(messages, where, FileRole::USER_FILE, user_file, errno);
    return false;
  }
  ConfigWarning size_warning;
  int64_t whole_records = scan->record_count - (scan->short_record_bytes != 0 ? 1 : 0);
  if (check_user_file_size(*dry_run->source, user_file, whole_records, scan->short_record_bytes,
                           &size_warning)) {
    messages->add("%s%s", config_location(dry_run->config_path, size_warning.line).c_str(),
                  size_warning.text.c_str());
  }
  return true;
}
