// Mistakes a sysop is likely to have made in a configuration file: values
// out of their place, numbers that are no numbers, colours of the wrong
// kind, paths that cannot be meant. None of them changes what a run does
// with the file; they are only told, each naming the line it is about.
#ifndef KELDARAN_CONFIG_CONFIG_CHECK_H_
#define KELDARAN_CONFIG_CONFIG_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/load_config.h"
#include "platform/quoting.h"

struct ConfigWarning {
  int line;          // the configuration line it is about; 0 for none
  std::string text;  // "value 7 (exclusion key 1) \"DONORS.RIP\" is not a number; ..."
};

enum class CheckScope {
  RUN,    // a run: what it refuses anyway is left to its failure line
  CHECK,  // --check: also the empty paths and the bulletins a run refuses
};

// The warnings for |config| as read from |source|, in the order of their
// lines. |config_path| is the configuration file as it was opened. Two
// paths are one file when they are spelt alike, or when both exist and are
// one file.
std::vector<ConfigWarning> check_config(const Config& config, const ConfigSource& source,
                                        const char* config_path, CheckScope scope);

// The warning for a user file that holds |whole_records| records and then
// |extra_bytes| bytes of a record cut short, or nothing at all (which a run
// refuses unless forced). False when there is none.
bool check_user_file_size(const ConfigSource& source, const char* user_file, int64_t whole_records,
                          int64_t extra_bytes, ConfigWarning* warning);

// "value 7 (exclusion key 1)".
std::string value_name(int number);

#endif  // KELDARAN_CONFIG_CONFIG_CHECK_H_
