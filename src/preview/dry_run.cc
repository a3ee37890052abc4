/*
 * Makes a read-only pass over a board in two steps. The first fills a DryRun with the
 * configuration, its source lines and the opened user file; the second scans that file through the
 * caller's callbacks and then judges its size. The second uses what the first left in the DryRun,
 * so it may be called only after the first returned true. Both put their texts in Messages, most
 * of them headed by the configuration line they concern.
 */
#include "preview/dry_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/config_break.h"
#include "config/config_check.h"
#include "options/options.h"
#include "platform/console.h"
#include "platform/path_probe.h"
#include "run/bulletin_locks.h"
#include "run/config_file.h"
#include "run/diagnostics.h"
#include "run/run.h"

bool open_dry_run(const char* named_path, FileSystem* file_system, Messages* messages,
                  DryRun* dry_run) {
  ConfigFile opened;
  ConfigRead read = read_config_file(file_system, named_path, true, &opened, &dry_run->config,
                                     dry_run->source.get(), messages);
  const char* config_path = opened.path;
  // Compares pointers, not text: a path held in the local ConfigFile would dangle after the
  // return, so it is copied. Since config_path may then point into the DryRun itself, the struct
  // must stay where it is.
  if (config_path == opened.found_path) {
    memcpy(dry_run->found_config_path, opened.found_path, sizeof opened.found_path);
    config_path = dry_run->found_config_path;
  }
  dry_run->config_path = config_path;
  if (read != ConfigRead::READ) return false;
  opened.file.reset();
  // A run under way would be seen half done: wait for it to end, with the
  // locks taken only to see that they are free, and let go at once.
  int wait_seconds = lock_wait_seconds(messages, true);
  const Config& config = dry_run->config;
  const char* paths[] = {config.ansi_path, config.ascii_path, config.rip_path};
  BulletinLocks locks(file_system);
  if (!take_bulletin_locks(file_system, nullptr, messages, config_path, paths, 3, wait_seconds,
                           &locks)) {
    return false;
  }
  locks.release_all();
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
    // Kept at once, as building the location text below may change errno.
    int error = errno;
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
  // Built before the scan, so that nothing comes between a failed read and the report of its
  // errno.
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
  // A short last record is included in record_count and is taken off here: one whole record and a
  // short one count as 2, giving 1 whole record.
  int64_t whole_records = scan->record_count - (scan->short_record_bytes != 0 ? 1 : 0);
  if (check_user_file_size(*dry_run->source, user_file, whole_records, scan->short_record_bytes,
                           &size_warning)) {
    messages->add("%s%s", config_location(dry_run->config_path, size_warning.line).c_str(),
                  size_warning.text.c_str());
  }
  return true;
}
