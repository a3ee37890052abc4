// Fuzzes a whole run: the configuration and the user file from the input,
// the three bulletins written into an in-memory file system, the console
// into a screen model. The input's first byte says which bulletins are not
// wanted (bits 0 to 2: ANSI, ASCII, RIP); see split_input for the rest.
//
// The configuration is read once as given, then written out again with the
// files' paths fixed, so that the run always has its user file and writes
// where this target looks; its texts, keys and colours are the fuzzed ones.
// The header and trailer are found by their known bytes and set apart, so
// every row in between can be checked exactly:
//   - an ASCII row is 76 bytes between line ends;
//   - an ANSI row ends with "\033[40m" and CR LF;
//   - a RIP line starts with "!" or is the page break byte 0x10;
//   - the three footers show one count, which is the number of names the
//     ASCII bulletin lists;
//   - the run ends with status 0 and the last record's number shown.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/load_config.h"
#include "config/none_text.h"
#include "fuzz_support.h"
#include "platform/screen_model.h"
#include "run/run.h"
#include "scan/user_record.h"
#include "testing/memory_file.h"
#include "testing/memory_file_system.h"

namespace {

constexpr size_t SETTINGS_SIZE = 1;
const char* const BULLETIN_PATHS[3] = {"BULLETIN.ANS", "BULLETIN.ASC", "BULLETIN.RIP"};
enum { ANSI, ASCII, RIP };

Config read_config(const std::string& bytes) {
  Config config;
  MemoryInputFile config_file(bytes);
  load_config(&config_file, &config);
  return config;
}

// A header or trailer as written back: whole as it was read, with a line
// end added where the reader would otherwise run on into the next value.
void append_section_3_text(std::string* out, const char* text) {
  size_t length = strlen(text);
  out->append(text, length);
  if (length < static_cast<size_t>(CONFIG_READ_MAX) && (length == 0 || text[length - 1] != '\n')) {
    *out += '\n';
  }
}

std::string config_text(const Config& config, unsigned char not_wanted) {
  std::string text;
  text += std::string(config.title) + "\n";
  text += std::string(config.footer_label) + "\n";
  text += "USERS.DAT\n";
  for (int kind = ANSI; kind <= RIP; kind++) {
    text += (not_wanted & (1 << kind)) ? "NONE" : BULLETIN_PATHS[kind];
    text += "\n";
  }
  for (int16_t key : config.excluded) text += std::to_string(key) + "\n";
  for (int16_t code : config.colour_code) text += std::to_string(code) + "\n";
  append_section_3_text(&text, config.header_text);
  append_section_3_text(&text, config.trailer_text);
  return text;
}

// The text as TextStream stores it: each LF as CR LF.
std::string as_stored(const char* text) {
  std::string stored;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '\n') stored += '\r';
    stored += *p;
  }
  return stored;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The bulletin less its header and trailer, which must stand where they
// belong.
std::string body_of(const std::string& bulletin, const Config& config,
                    const std::string& after_trailer) {
  std::string header = is_none_text(config.header_text) ? "" : as_stored(config.header_text);
  std::string trailer =
      is_none_text(config.trailer_text) ? "" : as_stored(config.trailer_text) + after_trailer;
  FUZZ_CHECK(bulletin.size() >= header.size() + trailer.size());
  FUZZ_CHECK(starts_with(bulletin, header));
  FUZZ_CHECK(ends_with(bulletin, trailer));
  return bulletin.substr(header.size(), bulletin.size() - header.size() - trailer.size());
}

// The body's lines without their CR LF; the body must end with one, and no
// line may hold another CR or LF.
std::vector<std::string> lines_of(const std::string& body) {
  FUZZ_CHECK(ends_with(body, "\r\n"));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find("\r\n", start);
    std::string line = body.substr(start, end - start);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Reads the decimal count at |at| in |line|, after any spaces.
int64_t count_at(const std::string& line, size_t at) {
  FUZZ_CHECK(at <= line.size());
  while (at < line.size() && line[at] == ' ') at++;
  size_t digits_start = at;
  int64_t count = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - digits_start < 12) {
    count = count * 10 + (line[at] - '0');
    at++;
  }
  FUZZ_CHECK(at > digits_start);
  FUZZ_CHECK(at < line.size() && line[at] == ' ');
  return count;
}

int64_t check_ascii(const std::string& bulletin, const Config& config) {
  std::vector<std::string> lines = lines_of(body_of(bulletin, config, ""));
  for (const std::string& line : lines) FUZZ_CHECK(line.size() == 76);
  // Five heading rows, the name rows, five footer rows.
  FUZZ_CHECK(lines.size() >= 10);
  const std::string& footer = lines[lines.size() - 3];
  const std::string footer_start = "   \xB3  \xB3";
  FUZZ_CHECK(starts_with(footer, footer_start));
  int64_t count = count_at(footer, footer_start.size());
  FUZZ_CHECK(static_cast<int64_t>(lines.size()) - 10 == (count + 1) / 2);
  return count;
}

int64_t check_ansi(const std::string& bulletin, const Config& config) {
  std::vector<std::string> lines = lines_of(body_of(bulletin, config, "\033[0m"));
  for (const std::string& line : lines) FUZZ_CHECK(ends_with(line, "\033[40m"));
  // Six heading rows, the name rows, eight footer rows; the count is on the
  // sixth from the end, after the second frame bar and its colour.
  FUZZ_CHECK(lines.size() >= 14);
  const std::string& footer = lines[lines.size() - 6];
  size_t bar = footer.find('\xB3');
  FUZZ_CHECK(bar != std::string::npos);
  bar = footer.find('\xB3', bar + 1);
  FUZZ_CHECK(bar != std::string::npos);
  FUZZ_CHECK(footer.compare(bar + 1, 2, "\033[") == 0);
  size_t colour_end = footer.find('m', bar + 1);
  FUZZ_CHECK(colour_end != std::string::npos);
  int64_t count = count_at(footer, colour_end + 1);
  FUZZ_CHECK(static_cast<int64_t>(lines.size()) - 14 == (count + 1) / 2);
  return count;
}

int64_t check_rip(const std::string& bulletin, const Config& config) {
  std::vector<std::string> lines = lines_of(body_of(bulletin, config, ""));
  for (const std::string& line : lines) FUZZ_CHECK(starts_with(line, "!") || line == "\x10");
  const std::string footer_start = "|1U1E60FU680000<>";
  size_t at = lines.back().find(footer_start);
  FUZZ_CHECK(at != std::string::npos);
  return count_at(lines.back(), at + footer_start.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SplitInput input = split_input(data, size, SETTINGS_SIZE);
  unsigned char not_wanted = static_cast<unsigned char>(input.settings[0]) & 7;

  Config fuzzed = read_config(input.config);
  std::string config_file = config_text(fuzzed, not_wanted);
  // The configuration the run will read: the fuzzed values survive being
  // written out and read back.
  Config config = read_config(config_file);
  FUZZ_CHECK(strcmp(config.title, fuzzed.title) == 0);
  FUZZ_CHECK(strcmp(config.footer_label, fuzzed.footer_label) == 0);
  FUZZ_CHECK(memcmp(config.excluded, fuzzed.excluded, sizeof config.excluded) == 0);
  FUZZ_CHECK(memcmp(config.colour_code, fuzzed.colour_code, sizeof config.colour_code) == 0);

  MemoryFileSystem files;
  files.put("KELDARAN.CFG", config_file);
  files.put("USERS.DAT", input.users);
  ScreenModel screen;
  const char* const argv[] = {"keldaran", "KELDARAN.CFG"};
  int status = run_keldaran(2, argv, &files, &screen);
  // An empty user file is refused, and no bulletin is made.
  if (input.users.empty()) {
    FUZZ_CHECK(status == 1);
    for (const char* path : BULLETIN_PATHS) FUZZ_CHECK(!files.exists(path));
    return 0;
  }
  FUZZ_CHECK(status == 0);

  int64_t records =
      static_cast<int64_t>((input.users.size() + USER_RECORD_SIZE - 1) / USER_RECORD_SIZE);
  std::string progress = "    Checking User";
  if (records > 0)
    progress += " " + std::to_string(records) + " to find the best type of users!!!!";
  FUZZ_CHECK(screen.row_text(13) == progress);

  int64_t (*const checks[3])(const std::string&, const Config&) = {check_ansi, check_ascii,
                                                                   check_rip};
  int64_t count = -1;
  for (int kind = ANSI; kind <= RIP; kind++) {
    bool found = files.exists(BULLETIN_PATHS[kind]);
    if (not_wanted & (1 << kind)) {
      FUZZ_CHECK(!found);
      continue;
    }
    FUZZ_CHECK(found);
    int64_t shown = checks[kind](files.bytes(BULLETIN_PATHS[kind]), config);
    if (count >= 0) FUZZ_CHECK(shown == count);
    count = shown;
  }
  FUZZ_CHECK(count <= records);
  return 0;
}
