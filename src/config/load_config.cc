#include "config/load_config.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

constexpr char CARRIAGE_RETURN = '\x0D';
constexpr char LINE_FEED = '\x0A';
constexpr char CONTROL_Z = '\x1A';
constexpr char COMMENT_MARK = ';';

constexpr int SECTION_1_COUNT = 16;
constexpr int SECTION_2_COUNT = COLOUR_CODE_COUNT;
constexpr int SECTION_3_COUNT = 2;
// Values 7 to 16 of section 1 are the exclusion keys.
constexpr int FIRST_EXCLUDED_VALUE = 6;

// Bytes asked of the file per call; lines are cut from this block.
constexpr size_t READ_BLOCK_SIZE = 4096;

// Reads the configuration file as text: carriage returns are dropped, a
// line feed ends a line and stays part of it, and a Ctrl-Z byte ends the
// file. Once the file has ended (its end, a Ctrl-Z or a failed read) it is
// never read again.
class ConfigTextReader {
 public:
  // |file| must stay live while the reader is in use.
  explicit ConfigTextReader(InputFile* file) : file_(file) {}

  // Reads the next line, or the next CONFIG_READ_MAX bytes of a longer one,
  // into |line| (CONFIG_READ_MAX + 1 bytes) and zero-terminates it; a NUL
  // byte in the file is copied like any other. False when there is no line:
  // the file has ended, or a read failed while this line was being read.
  bool read_line(char* line) {
    piece_line_ = line_;
    size_t length = 0;
    while (length < static_cast<size_t>(CONFIG_READ_MAX)) {
      if (position_ == size_ && !fill()) break;
      char byte = block_[position_++];
      if (byte == CARRIAGE_RETURN) continue;
      if (byte == CONTROL_Z) {
        ended_at_control_z_ = true;
        end_of_file();
        break;
      }
      line[length++] = byte;
      if (byte == LINE_FEED) {
        line_++;
        break;
      }
    }
    line[length] = '\0';
    length_ = length;
    // A line cut short by a failed read is incomplete: it is not used.
    return length > 0 && !failed_;
  }

  // True when the file's first block looked like UTF-16 text.
  bool utf16() const { return utf16_; }
  // True once a read has failed.
  bool failed() const { return failed_; }
  // The line, counted from 1, that the last read_line started on.
  int piece_line() const { return piece_line_; }
  // The bytes the last read_line took, NULs included.
  size_t piece_length() const { return length_; }
  bool ended_at_control_z() const { return ended_at_control_z_; }
  // The line the next byte stands on.
  int current_line() const { return line_; }

 private:
  // Refills the block. False once the file has ended.
  bool fill() {
    if (ended_) return false;
    long count = file_->read(block_, sizeof block_);
    if (count <= 0) {
      failed_ = count < 0;
      end_of_file();
      return false;
    }
    // Looked at before a carriage return is dropped: in UTF-16 the NUL
    // bytes pair with every character, line ends included.
    if (first_block_) utf16_ = looks_like_utf16(block_, static_cast<size_t>(count));
    first_block_ = false;
    position_ = 0;
    size_ = static_cast<size_t>(count);
    return true;
  }

  void end_of_file() {
    ended_ = true;
    position_ = 0;
    size_ = 0;
  }

  InputFile* file_;
  char block_[READ_BLOCK_SIZE];
  size_t position_ = 0;
  size_t size_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool ended_at_control_z_ = false;
  bool first_block_ = true;
  bool utf16_ = false;
  int line_ = 1;
  int piece_line_ = 1;
  size_t length_ = 0;
};

// Removes the last character of a value: its line feed on a whole line,
// whatever stands there otherwise. The text ends at its first NUL, so the
// character removed is the last one before it.
void drop_last_character(char* value) {
  size_t length = strlen(value);
  if (length > 0) value[length - 1] = '\0';
}

// Copies at most |max| characters of |source| into |dest|, which must hold
// |max| + 1 bytes.
void copy_at_most(char* dest, const char* source, size_t max) {
  size_t length = strnlen(source, max);
  memcpy(dest, source, length);
  dest[length] = '\0';
}

// Stores |value| as value |index| + 1 of section 1.
void store_section_1_value(Config* config, int index, const char* value) {
  switch (index) {
    case 0:
      copy_at_most(config->title, value, TITLE_MAX);
      return;
    case 1:
      copy_at_most(config->footer_label, value, FOOTER_LABEL_MAX);
      return;
    case 2:
      copy_at_most(config->user_file, value, CONFIG_VALUE_MAX);
      return;
    case 3:
      copy_at_most(config->ansi_path, value, CONFIG_VALUE_MAX);
      return;
    case 4:
      copy_at_most(config->ascii_path, value, CONFIG_VALUE_MAX);
      return;
    case 5:
      copy_at_most(config->rip_path, value, CONFIG_VALUE_MAX);
      return;
    default:
      config->excluded[index - FIRST_EXCLUDED_VALUE] = config_number(value);
      return;
  }
}

}  // namespace

bool load_config(InputFile* file, Config* config) {
  std::unique_ptr<ConfigSource> ignored = std::make_unique<ConfigSource>();
  return load_config(file, config, ignored.get(), false);
}

bool load_config(InputFile* file, Config* config, ConfigSource* source, bool look_past_last_value) {
  *config = Config{};
  *source = ConfigSource{};
  ConfigTextReader reader(file);
  char line[CONFIG_READ_MAX + 1];
  int value = 0;  // values read so far; the next is value + 1

  // Reads on to the next value line, keeping what the source needs of
  // every piece on the way: the mark at the very start, the file's last
  // line, and whether the piece belongs to a line longer than a read.
  bool first_piece = true;
  bool previous_piece_long = false;
  bool in_long_line = false;
  auto next_value_line = [&]() {
    while (reader.read_line(line)) {
      size_t length = reader.piece_length();
      bool piece_long =
          length == static_cast<size_t>(CONFIG_READ_MAX) && line[length - 1] != LINE_FEED;
      in_long_line = piece_long || previous_piece_long;
      previous_piece_long = piece_long;
      if (first_piece && strncmp(line, "\xEF\xBB\xBF", 3) == 0) source->byte_order_mark = true;
      first_piece = false;
      source->last_line = reader.piece_line();
      if (line[0] != COMMENT_MARK) return true;
    }
    return false;
  };

  // Notes where value |value| + 1 came from, before its line is changed.
  auto record_source = [&](bool drops_last_character) {
    size_t length = reader.piece_length();
    size_t text_length = strnlen(line, length);
    bool holds_nul = text_length < length;
    source->line[value] = reader.piece_line();
    source->holds_nul[value] = holds_nul;
    source->long_line[value] = in_long_line;
    if (!holds_nul && line[length - 1] == LINE_FEED) {
      text_length--;
    } else if (drops_last_character && text_length > 0) {
      text_length--;
      if (!holds_nul) source->lost_character[value] = line[text_length];
    }
    memcpy(source->text[value], line, text_length);
    source->text[value][text_length] = '\0';
  };

  for (int n = 0; n < SECTION_1_COUNT && next_value_line(); ++n) {
    record_source(true);
    drop_last_character(line);
    store_section_1_value(config, n, line);
    value++;
  }
  for (int n = 0; n < SECTION_2_COUNT && next_value_line(); ++n) {
    record_source(true);
    drop_last_character(line);
    config->colour_code[n] = config_number(line);
    value++;
  }
  char* const section_3_texts[SECTION_3_COUNT] = {config->header_text, config->trailer_text};
  for (int n = 0; n < SECTION_3_COUNT && next_value_line(); ++n) {
    record_source(false);
    copy_at_most(section_3_texts[n], line, CONFIG_READ_MAX);
    value++;
  }
  source->value_count = value;
  // A failed read past the last value changes nothing that was read.
  bool read_all = !reader.failed();

  // What follows the last value is never used; it is only looked at for a
  // line that shows that lines were added.
  if (value == CONFIG_VALUE_COUNT && look_past_last_value) {
    constexpr int MAX_PIECES = 4096;
    for (int piece = 0; piece < MAX_PIECES && next_value_line(); ++piece) {
      // The further pieces of a long last line are that line, not lines
      // added after it.
      if (reader.piece_line() == source->line[CONFIG_VALUE_COUNT - 1]) continue;
      size_t blanks = strspn(line, " \t\n");
      if (line[blanks] != '\0') {
        source->line_after_last_value = reader.piece_line();
        break;
      }
    }
  }
  source->utf16 = reader.utf16();
  source->ended_at_control_z = reader.ended_at_control_z();
  if (source->ended_at_control_z) source->last_line = reader.current_line();
  return read_all;
}

bool looks_like_utf16(const char* bytes, size_t count) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  if (count >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
    return true;
  }
  constexpr size_t MAX_PAIRS = 64;
  constexpr size_t MIN_PAIRS = 4;
  size_t pairs = std::min(count / 2, MAX_PAIRS);
  if (pairs < MIN_PAIRS) return false;
  size_t little_endian = 0, big_endian = 0;
  for (size_t i = 0; i < pairs; i++) {
    unsigned char first = p[2 * i], second = p[2 * i + 1];
    if (first != 0 && second == 0) little_endian++;
    if (first == 0 && second != 0) big_endian++;
  }
  // Characters past ASCII (a dash, a letter with an accent) have no NUL;
  // they may be one in four.
  return std::max(little_endian, big_endian) * 4 >= pairs * 3;
}

int16_t config_number(const char* text) {
  const unsigned char* next = reinterpret_cast<const unsigned char*>(text);
  while (*next == ' ' || (*next >= 0x09 && *next <= 0x0D)) ++next;
  bool negative = false;
  if (*next == '+' || *next == '-') {
    negative = *next == '-';
    ++next;
  }
  // Kept modulo 65536 digit by digit: only the low 16 bits are stored, and
  // any number of digits stays in range.
  uint16_t value = 0;
  for (; *next >= '0' && *next <= '9'; ++next) {
    value = static_cast<uint16_t>(value * 10 + (*next - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0 - value);
  return static_cast<int16_t>(value);
}
