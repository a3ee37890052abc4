// keldaran-make-userfile: makes a user file from a readable list, for a
// sysop trying Keldaran out, for the example, the tests and the benchmarks.
// The list's rules are those of HELP below; every byte of a record that the
// list does not give is zero. A list with any line it cannot read makes no
// user file at all. The user file is written aside and put in place whole,
// as Keldaran puts its bulletins, so a failed or refused run leaves what was
// there before.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/value_text.h"
#include "platform/file_system.h"
#include "platform/path_probe.h"
#include "platform/quoting.h"
#include "replace/bulletin_output.h"
#include "scan/user_record.h"

namespace {

constexpr char PROGRAM[] = "keldaran-make-userfile";
// A record holds the name's length in one signed byte.
constexpr size_t NAME_BYTES_MAX = 127;

// The one line a mistake in the arguments gets.
constexpr char USAGE_LINE[] =
    "Usage: keldaran-make-userfile [--force] [--repeat N] LIST OUTPUT; "
    "keldaran-make-userfile --help shows the rules\n";

constexpr char HELP[] =
    "Usage: keldaran-make-userfile [--force] [--repeat N] LIST OUTPUT\n"
    "       keldaran-make-userfile --help | --version\n"
    "\n"
    "Writes OUTPUT, a Keldaran user file of 315-byte records, one for each\n"
    "caller in LIST (N times over with --repeat); a LIST of - is standard\n"
    "input. An OUTPUT that exists is replaced only with --force, and never\n"
    "when it is LIST itself, under any name. Each line of LIST is\n"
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
    "its line number, and then no OUTPUT is written.\n"
    "\n"
    "Exit status: 0 when OUTPUT was written, 1 when LIST could not be read, a\n"
    "line of it was refused, or OUTPUT was refused or could not be written,\n"
    "2 for wrong arguments.\n";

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
// Reads one line of the list into |*record|, the name's bytes as they will
// stand in it into |*name|; on a line that breaks the rules, says why in
// |*why| and returns false.
bool read_caller(const std::string& text, UserRecord* record, std::string* name_bytes,
                 std::string* why) {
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
  *name_bytes = name;
  memset(record, 0, sizeof *record);
  record->bytes[NAME_LENGTH_OFFSET] = static_cast<unsigned char>(name.size());
  memcpy(record->bytes + NAME_OFFSET, name.data(), name.size());
  put_little_endian(record->bytes + EXCLUDE_KEY_OFFSET, static_cast<unsigned long long>(key), 2);
  put_little_endian(record->bytes + DONOR_VALUE_OFFSET, static_cast<unsigned long long>(value), 4);
  return true;
}

// Reads all of |input| into |bytes|. False with errno set on a read error.
bool read_whole_input(InputFile* input, std::string* bytes) {
  char block[65536];
  for (;;) {
    long got = input->read(block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return true;
    bytes->append(block, static_cast<size_t>(got));
  }
}

// Makes the records of |list| (read from |list_name|). On a line it cannot
// read, says which, quoted, and why on standard error and returns false.
// A list whose names look like UTF-8 is warned of once, at the first such
// name, with what the board's callers will see: the bytes are written as
// they are, and shown in code page 437.
bool read_callers(const std::string& list, const char* list_name,
                  std::vector<UserRecord>* records) {
  const std::string shown_list = visible_system_text(list_name);
  int line_number = 0;
  int utf8_names = 0;
  int first_utf8_line = 0;
  std::string first_utf8_name;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string text = list.substr(start, end - start);
    start = end + 1;
    line_number++;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    UserRecord record;
    std::string name, why;
    if (!read_caller(text, &record, &name, &why)) {
      fprintf(stderr, "%s: %s:%d: %s: %s\n", PROGRAM, shown_list.c_str(), line_number,
              quoted_value(text.c_str()).c_str(), why.c_str());
      return false;
    }
    if (looks_like_utf8(name.c_str()) && utf8_names++ == 0) {
      first_utf8_line = line_number;
      first_utf8_name = name;
    }
    records->push_back(record);
  }
  if (utf8_names > 0) {
    std::string more =
        utf8_names == 1 ? "" : "; " + std::to_string(utf8_names) + " names in all look so";
    fprintf(stderr,
            "%s: %s:%d: the name %s looks like UTF-8, which the bulletins, in code page 437, "
            "show as %s%s (convert the list first: iconv -f UTF-8 -t CP437//TRANSLIT)\n",
            PROGRAM, shown_list.c_str(), first_utf8_line,
            quoted_system_text(first_utf8_name.c_str()).c_str(),
            quoted_value(first_utf8_name.c_str()).c_str(), more.c_str());
  }
  return true;
}

// What the command line asks for.
struct Arguments {
  bool help = false;
  bool version = false;
  bool force = false;
  long long repeat = 1;
  const char* list = nullptr;
  const char* output = nullptr;
};

// Reads the command line; options may stand anywhere before "--". On a
// mistake, says so on standard error in one line or two and returns false.
bool read_arguments(int argc, char** argv, Arguments* arguments) {
  std::vector<const char*> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (options_ended || argument[0] != '-' || strcmp(argument, "-") == 0) {
      operands.push_back(argument);
    } else if (strcmp(argument, "--") == 0) {
      options_ended = true;
    } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
      arguments->help = true;
    } else if (strcmp(argument, "--version") == 0 || strcmp(argument, "-V") == 0) {
      arguments->version = true;
    } else if (strcmp(argument, "--force") == 0 || strcmp(argument, "-f") == 0) {
      arguments->force = true;
    } else if (strcmp(argument, "--repeat") == 0) {
      if (i + 1 == argc) {
        fprintf(stderr, "%s: --repeat needs a count\n", PROGRAM);
        fputs(USAGE_LINE, stderr);
        return false;
      }
      const char* count = argv[++i];
      if (!read_number(count, 0, LLONG_MAX, &arguments->repeat)) {
        fprintf(stderr, "%s: --repeat \"%s\" is not a count of 0 or more\n", PROGRAM, count);
        return false;
      }
    } else {
      fprintf(stderr,
              "%s: unknown option \"%s\"; a file whose name starts with \"-\" goes after \"--\"\n",
              PROGRAM, argument);
      fputs(USAGE_LINE, stderr);
      return false;
    }
  }
  if (arguments->help || arguments->version) return true;
  if (operands.size() != 2) {
    fputs(USAGE_LINE, stderr);
    return false;
  }
  arguments->list = operands[0];
  arguments->output = operands[1];
  return true;
}

// Writes |text| on standard output; false, having said why, when it cannot.
bool show(const char* text) {
  if (fputs(text, stdout) >= 0 && fflush(stdout) == 0) return true;
  fprintf(stderr, "%s: cannot write to standard output: %s\n", PROGRAM, strerror(errno));
  return false;
}

// Says on standard error that |path| failed, with the system's reason (an
// output refused as the list itself says so), and gives the exit status.
int failed(const char* path, const char* list_name = nullptr) {
  if (list_name != nullptr && errno == EEXIST) {
    fprintf(stderr, "%s: %s: is the list being read (%s); write the user file elsewhere\n", PROGRAM,
            path, list_name);
  } else {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, path, strerror(errno));
  }
  return 1;
}

// Throws |output| away and says why it failed.
int discard_failed(OutputFile* output, const char* path, const char* list_name) {
  int error = errno;
  output->discard();
  errno = error;
  return failed(path, list_name);
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!read_arguments(argc, argv, &arguments)) return 2;
  if (arguments.help) return show(HELP) ? 0 : 1;
  if (arguments.version) return show("keldaran-make-userfile " KELDARAN_VERSION "\n") ? 0 : 1;

  std::unique_ptr<FileSystem> file_system = make_file_system();
  const bool from_standard_input = strcmp(arguments.list, "-") == 0;
  const char* list_name = from_standard_input ? "standard input" : arguments.list;
  std::unique_ptr<InputFile> list_file =
      from_standard_input ? open_standard_input() : file_system->open_input(arguments.list);
  if (list_file == nullptr) return failed(list_name);

  // The output is refused before a byte of it changes: when it is the list
  // (by what the file is, not by its name), and when it exists and is not
  // to be replaced.
  const FileIdentity list_identity = list_file->identity();
  const bool list_has_identity = !(list_identity == FileIdentity());
  std::unique_ptr<OutputFile> output = open_bulletin_output(
      file_system.get(), arguments.output, &list_identity, list_has_identity ? 1 : 0);
  if (output == nullptr) return failed(arguments.output, list_name);
  if (!arguments.force && probe_path(arguments.output).exists) {
    output->discard();
    fprintf(stderr, "%s: %s: exists already; give --force to replace it\n", PROGRAM,
            arguments.output);
    return 1;
  }

  std::string list;
  if (!read_whole_input(list_file.get(), &list)) return failed(list_name);
  std::vector<UserRecord> records;
  if (!read_callers(list, list_name, &records)) return 1;

  for (long long pass = 0; pass < arguments.repeat; pass++) {
    if (!records.empty() && !output->write(reinterpret_cast<const char*>(records.data()),
                                           records.size() * sizeof(UserRecord))) {
      return discard_failed(output.get(), arguments.output, nullptr);
    }
  }
  // commit() looks once more at what it displaces, which may be the list
  // after all.
  if (!output->close() || !output->commit()) {
    return discard_failed(output.get(), arguments.output, list_name);
  }
  bool synced = output->sync_directory();
  output->settle();
  return synced ? 0 : failed(arguments.output);
}
