// The values of the configuration file, filled once by load_config and only
// read afterwards.
#ifndef KELDARAN_CONFIG_CONFIG_H_
#define KELDARAN_CONFIG_CONFIG_H_

#include <cstdint>

constexpr int TITLE_MAX = 65;
constexpr int FOOTER_LABEL_MAX = 59;
// One read of the configuration file takes at most this many bytes.
constexpr int CONFIG_READ_MAX = 256;
// A path or a section-1 text loses the last byte of its read.
constexpr int CONFIG_VALUE_MAX = CONFIG_READ_MAX - 1;
constexpr int EXCLUDED_COUNT = 10;
constexpr int COLOUR_CODE_COUNT = 30;

// Texts are zero-terminated byte strings in code page 437, as the file holds
// them less the carriage returns. header_text and trailer_text keep their
// line feed when the file gave one.
struct Config {
  char title[TITLE_MAX + 1];
  char footer_label[FOOTER_LABEL_MAX + 1];
  char user_file[CONFIG_VALUE_MAX + 1];
  char ansi_path[CONFIG_VALUE_MAX + 1];
  char ascii_path[CONFIG_VALUE_MAX + 1];
  char rip_path[CONFIG_VALUE_MAX + 1];
  int16_t excluded[EXCLUDED_COUNT];
  int16_t colour_code[COLOUR_CODE_COUNT];
  char header_text[CONFIG_READ_MAX + 1];
  char trailer_text[CONFIG_READ_MAX + 1];
};

#endif  // KELDARAN_CONFIG_CONFIG_H_
