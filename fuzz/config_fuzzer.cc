// Fuzzes the configuration reader on arbitrary bytes. Checks that every
// text ends within its array and its limit, that no text keeps a byte the
// reader must drop or stop at, and that the values do not depend on how
// the file hands out its bytes. The checks of the file and the search for
// moved values run on it too: a file that ends before value 48, or holds
// text in a number's place, is refused, and no line they make carries a
// control byte.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "config/config.h"
#include "config/config_break.h"
#include "config/config_check.h"
#include "config/config_values.h"
#include "config/load_config.h"
#include "fuzz_support.h"
#include "testing/memory_file.h"

namespace {

Config read_config(const std::string& bytes, size_t bytes_per_read) {
  auto file = std::make_unique<MemoryInputFile>(bytes);
  file->limit_reads(bytes_per_read);
  Config config;
  memset(&config, 0x55, sizeof config);  // load_config must empty it first
  load_config(file.get(), &config);
  return config;
}

// |text| is zero-terminated within |size| bytes and |max| characters, and
// holds no CR or Ctrl-Z; a line feed, if |line_feed_allowed|, only at its end.
void check_text(const char* text, size_t size, size_t max, bool line_feed_allowed) {
  size_t length = strnlen(text, size);
  FUZZ_CHECK(length < size);
  FUZZ_CHECK(length <= max);
  for (size_t i = 0; i < length; i++) {
    FUZZ_CHECK(text[i] != '\r');
    FUZZ_CHECK(text[i] != '\x1A');
    if (text[i] == '\n') FUZZ_CHECK(line_feed_allowed && i == length - 1);
  }
  // A value is never a comment line.
  FUZZ_CHECK(length == 0 || text[0] != ';');
}

// No byte below the blank but a line feed, and no DEL.
bool printable(const std::string& line) {
  for (unsigned char byte : line) {
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
  }
  return true;
}

void check_warnings_and_break(const std::string& bytes) {
  auto file = std::make_unique<MemoryInputFile>(bytes);
  Config config;
  auto source = std::make_unique<ConfigSource>();
  load_config(file.get(), &config, source.get(), true);
  for (const ConfigWarning& warning :
       check_config(config, *source, "K.CFG", CheckScope::RUN)) {
    FUZZ_CHECK(printable(warning.text));
  }
  // Two of the signs the refusal goes by, told here on their own: a file
  // that ends before value 48, and a number's place whose text begins with
  // no number and is not blank.
  bool plainly_moved = source->value_count < CONFIG_VALUE_COUNT;
  for (int number = FIRST_EXCLUSION_VALUE; number < HEADER_VALUE; number++) {
    const char* text = source->text[number - 1];
    size_t blanks = strspn(text, " \t\n\v\f\r");
    if (text[blanks] == '\0') continue;
    if (text[blanks] == '+' || text[blanks] == '-') blanks++;
    if (number <= source->value_count && !(text[blanks] >= '0' && text[blanks] <= '9')) {
      plainly_moved = true;
    }
  }
  ConfigBreak broken = {0, ""};
  bool refused = find_config_break(*source, &broken);
  if (plainly_moved) FUZZ_CHECK(refused);
  FUZZ_CHECK(printable(broken.what));
}

bool same_config(const Config& a, const Config& b) {
  return strcmp(a.title, b.title) == 0 && strcmp(a.footer_label, b.footer_label) == 0 &&
         strcmp(a.user_file, b.user_file) == 0 && strcmp(a.ansi_path, b.ansi_path) == 0 &&
         strcmp(a.ascii_path, b.ascii_path) == 0 && strcmp(a.rip_path, b.rip_path) == 0 &&
         memcmp(a.excluded, b.excluded, sizeof a.excluded) == 0 &&
         memcmp(a.colour_code, b.colour_code, sizeof a.colour_code) == 0 &&
         strcmp(a.header_text, b.header_text) == 0 && strcmp(a.trailer_text, b.trailer_text) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Config config = read_config(bytes, static_cast<size_t>(-1));

  check_text(config.title, sizeof config.title, TITLE_MAX, false);
  check_text(config.footer_label, sizeof config.footer_label, FOOTER_LABEL_MAX, false);
  for (const char* path :
       {config.user_file, config.ansi_path, config.ascii_path, config.rip_path}) {
    check_text(path, CONFIG_VALUE_MAX + 1, CONFIG_VALUE_MAX, false);
  }
  check_text(config.header_text, sizeof config.header_text, CONFIG_READ_MAX, true);
  check_text(config.trailer_text, sizeof config.trailer_text, CONFIG_READ_MAX, true);

  check_warnings_and_break(bytes);

  // A file read a byte at a time, or in odd pieces that straddle the
  // reader's own blocks, gives the same values.
  for (size_t bytes_per_read : {static_cast<size_t>(1), static_cast<size_t>(4093)}) {
    FUZZ_CHECK(same_config(config, read_config(bytes, bytes_per_read)));
  }
  return 0;
}
