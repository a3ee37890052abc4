// keldaran --list: who a run would list and who it would leave out, read
// from the configuration and the user file exactly as a run reads them,
// with nothing written.
#ifndef KELDARAN_PREVIEW_LIST_COMMAND_H_
#define KELDARAN_PREVIEW_LIST_COMMAND_H_

#include <string>

#include "platform/file_system.h"
#include "platform/messages.h"

// Puts the list, UTF-8 text for standard output, into |report|: each
// donator a run would list, in bulletin order, with the record number and
// the name as the bulletins write it; then each donator left out, with the
// exclusion key that left them out; then the totals of the run's summary.
// |config_path| is null for the default configuration. Warnings and
// failures go to |messages|. Returns 0, or 1 when the configuration or the
// user file could not be read.
int run_list(const char* config_path, FileSystem* file_system, std::string* report,
             Messages* messages);

#endif  // KELDARAN_PREVIEW_LIST_COMMAND_H_
