// keldaran-make-userfile: makes a user file from a readable list, for a
// sysop trying Keldaran out, for the example, the tests and the benchmarks.
// The list's rules are those of USAGE below; every byte of a record that the
// list does not give is zero. A list with any line it cannot read makes no
// user file at all.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scan/user_record.h"

namespace {

constexpr char PROGRAM[] = "keldaran-make-userfile";
// A record holds the name's length in one signed byte.
constexpr size_t NAME_BYTES_MAX = 127;

constexpr char USAGE[] =
    "usage: keldaran-make-userfile [--repeat N] LIST OUTPUT\n"
    "       keldaran-make-userfile --help\n"
    "\n"
    "Writes OUTPUT, a Keldaran user file of 315-byte records, one for each\n"
    "caller in LIST (N times over with --repeat). Each line of LIST is\n"
    "\n"
    "  name|exclude_key|donor_value\n"
    "\n"
    "  name         the caller's name as code page 437 bytes, as the board's\n"
    "               callers see them; convert a UTF-8 list first with\n"
    "               iconv -f UTF-8 -t CP437. Up to 127 bytes are kept, and\n"
    "               Keldaran shows the first 30. A name may hold '|': the last\n"
    "               two bars end it. Escapes: \\xHH is the byte of two hex\n"
    "               digits, \\e is escape (0x1B), \\a, \\n and \\r as in C, and\n"
    "               a backslash before any other character stands for that\n"
    "               character (\\\\ for a backslash).\n"
    "  exclude_key  a whole number from -32768 to 65535 (16 bits: 65535 and\n"
    "               -1 are the same key).\n"
    "  donor_value  a whole number from -2147483648 to 2147483647; a caller\n"
    "               above 0 is a donator.\n"
    "\n"
    "Blanks around a number are allowed. Blank lines and lines starting\n"
    "with '#' are skipped. A line that breaks these rules is refused with\n"
    "its line number, and then no OUTPUT is written.\n";

// Reads |text| as a whole decimal number from |low| to |high|, blanks
// around it allowed. False for anything else.
bool read_number(const std::string& text, long long low, long long high, long long* value) {
  const char* start = text.c_str();
  while (*start == ' ' || *start == '\t') start++;
  if (*start == '\0') return false;
  char* end = nullptr;
  errno = 0;
  long long number = strtoll(start, &end, 10);
  if (end == start || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') end++;
  // A NUL byte inside the text ends the C string, not the number's text.
  if (end != text.c_str() + text.size() || number < low || number > high) return false;
  *value = number;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns the name's escapes into bytes. False on a \x without two hex digits.
bool unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      *out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'x') {
      int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      *out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (next == 'n') {
      *out += '\n';
    } else if (next == 'r') {
      *out += '\r';
    } else if (next == 'a') {
      *out += '\a';
    } else if (next == 'e') {
      *out += '\x1B';
    } else {
      *out += next;
    }
  }
  return true;
}

// Stores |value|'s low |bytes| bytes at |at|, least significant first, as
// the user file has them on every machine.
void put_little_endian(unsigned char* at, unsigned long long value, int bytes) {
  for (int i = 0; i < bytes; i++) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Makes |record| from one line of the list. On a line it cannot read,
// writes why into |why| and returns false.
bool read_caller(const std::string& text, UserRecord* record, std::string* why) {
  size_t second_bar = text.rfind('|');
  size_t first_bar = second_bar == std::string::npos || second_bar == 0
                         ? second_bar
                         : text.rfind('|', second_bar - 1);
  if (second_bar == 0 || first_bar == std::string::npos) {
    *why = "expected name|exclude_key|donor_value";
    return false;
  }
  std::string name;
  if (!unescape(text.substr(0, first_bar), &name)) {
    *why = "\\x in the name needs two hex digits";
    return false;
  }
  if (name.size() > NAME_BYTES_MAX) name.resize(NAME_BYTES_MAX);
  const std::string key_text = text.substr(first_bar + 1, second_bar - first_bar - 1);
  const std::string value_text = text.substr(second_bar + 1);
  long long key, value;
  if (!read_number(key_text, -32768, 65535, &key)) {
    *why = "exclude_key \"" + key_text + "\" is not a whole number from -32768 to 65535";
    return false;
  }
  if (!read_number(value_text, -2147483648LL, 2147483647LL, &value)) {
    *why =
        "donor_value \"" + value_text + "\" is not a whole number from -2147483648 to 2147483647";
    return false;
  }
  memset(record, 0, sizeof *record);
  record->bytes[NAME_LENGTH_OFFSET] = static_cast<unsigned char>(name.size());
  memcpy(record->bytes + NAME_OFFSET, name.data(), name.size());
  put_little_endian(record->bytes + EXCLUDE_KEY_OFFSET, static_cast<unsigned long long>(key), 2);
  put_little_endian(record->bytes + DONOR_VALUE_OFFSET, static_cast<unsigned long long>(value), 4);
  return true;
}

// Reads the file at |path| into |bytes|. False with errno set when it cannot
// be opened or read.
bool read_whole_file(const char* path, std::string* bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  char block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) bytes->append(block, got);
  bool ok = ferror(file) == 0;
  int error = errno;
  fclose(file);
  errno = error;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(USAGE, stdout);
    return 0;
  }
  long long repeat = 1;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--repeat") == 0) {
    if (!read_number(argv[2], 0, LLONG_MAX, &repeat)) {
      fprintf(stderr, "%s: --repeat \"%s\" is not a count of 0 or more\n", PROGRAM, argv[2]);
      return 2;
    }
    first = 3;
  }
  if (argc - first != 2) {
    fputs(USAGE, stderr);
    return 2;
  }
  const char* list_path = argv[first];
  const char* output_path = argv[first + 1];
  std::string list;
  if (!read_whole_file(list_path, &list)) {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, list_path, strerror(errno));
    return 1;
  }
  std::vector<UserRecord> records;
  int line_number = 0;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string text = list.substr(start, end - start);
    start = end + 1;
    line_number++;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    UserRecord record;
    std::string why;
    if (!read_caller(text, &record, &why)) {
      fprintf(stderr, "%s: %s:%d: %s\n", PROGRAM, list_path, line_number, why.c_str());
      return 1;
    }
    records.push_back(record);
  }
  FILE* output = fopen(output_path, "wb");
  if (output == nullptr) {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, output_path, strerror(errno));
    return 1;
  }
  for (long long pass = 0; pass < repeat; pass++) {
    if (!records.empty() &&
        fwrite(records.data(), sizeof(UserRecord), records.size(), output) != records.size()) {
      fprintf(stderr, "%s: %s: %s\n", PROGRAM, output_path, strerror(errno));
      fclose(output);
      return 1;
    }
  }
  if (fclose(output) != 0) {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, output_path, strerror(errno));
    return 1;
  }
  return 0;
}
