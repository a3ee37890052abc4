// keldaran --list: who a run would list and who it would leave out, read
// from the configuration and the user file exactly as a run reads them,
// what a run would change in each bulletin, with nothing written.
#ifndef KELDARAN_PREVIEW_LIST_COMMAND_H_
#define KELDARAN_PREVIEW_LIST_COMMAND_H_

#include <string>

#include "platform/file_system.h"
#include "platform/messages.h"

struct ListRequest {
  // --json: one JSON document instead of the text.
  bool json = false;
  // --force: a run would publish what it otherwise refuses.
  bool forced = false;
};

// Puts the list, UTF-8 text for standard output, into |report|: each
// donator a run would list, in bulletin order, with the record number, the
// donation value and the name as the bulletins write it; then each donator
// left out, with the exclusion key that left them out; then what a run
// would do to each bulletin ("would create", "would replace",
// "unchanged"); then the totals of the run's summary. With |request.json|,
// the donators and the totals as one JSON document instead.
// |config_path| is null for the default configuration. Warnings and
// failures go to |messages|. Returns 0; 1 when the configuration or the
// user file could not be read, or when a run would refuse them (unless
// |request.forced|).
int run_list(const char* config_path, FileSystem* file_system, std::string* report,
             Messages* messages, const ListRequest& request = ListRequest());

// |utf8| as a JSON string, quotes and all: the quote, the backslash and
// every control character escaped (\u00XX for the controls).
std::string json_string(const std::string& utf8);

#endif  // KELDARAN_PREVIEW_LIST_COMMAND_H_
