// What --list and --preview share: the configuration and the user file read
// exactly as a run reads them, with nothing opened for writing.
#ifndef KELDARAN_PREVIEW_DRY_RUN_H_
#define KELDARAN_PREVIEW_DRY_RUN_H_

#include <memory>

#include "config/config.h"
#include "config/load_config.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "scan/scan_users.h"

struct DryRun {
  // The configuration file read: the one named, or the default one as found.
  const char* config_path = nullptr;
  char found_config_path[CONFIG_VALUE_MAX + 1];
  Config config;
  std::unique_ptr<ConfigSource> source = std::make_unique<ConfigSource>();
  std::unique_ptr<InputFile> user_file;
};

// Opens the configuration file |named_path| (null for the default one, found
// in any case of letters), waits while a run of it is under way, reads it,
// and opens the user file it names; the configuration's warnings go to
// |messages|. The run's locks are let go as soon as they are seen free, so
// a run may start while the caller goes on. False after a failure, told
// in |messages|.
bool open_dry_run(const char* named_path, FileSystem* file_system, Messages* messages,
                  DryRun* dry_run);

// Scans the user file as a run does, then adds the run's warning about the
// file's size to |messages|. False, with the reason in |messages|, when the
// file could not be read to its end.
bool scan_dry_run(DryRun* dry_run, RecordCallback on_record, DonorCallback on_donor,
                  ExcludedCallback on_excluded, void* context, Messages* messages,
                  ScanResult* scan);

#endif  // KELDARAN_PREVIEW_DRY_RUN_H_
