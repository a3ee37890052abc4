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
// |extra_bytes| bytes of a record cut short, or nothing at all. False when
// there is none.
bool check_user_file_size(const ConfigSource& source, const char* user_file, int64_t whole_records,
                          int64_t extra_bytes, ConfigWarning* warning);

// |text| for a message: control bytes as \xNN and code page 437
// characters in UTF-8.
std::string visible_text(const char* text);

// visible_text in double quotes.
std::string quoted_value(const char* text);

// A name the system gave (the current directory, an argument of the command
// line) for a message: its UTF-8 as it is, control characters and bytes
// that are no UTF-8 as \xNN.
std::string visible_system_text(const std::string& text);
// visible_system_text in double quotes.
std::string quoted_system_text(const char* text);

// |path|, a path of the configuration file, as an absolute path for a
// message: the current directory as visible_system_text, the path as
// visible_text.
std::string visible_absolute_path(const char* path);

// "value 7 (exclusion key 1)".
std::string value_name(int number);

#endif  // KELDARAN_CONFIG_CONFIG_CHECK_H_
