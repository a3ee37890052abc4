// Makes a user file from a readable list, for the example, the tests and the
// benchmarks. Each line of the list is
//
//   name|exclude_key|donor_value
//
// with the name in code page 437 bytes (up to 127 of them; C escapes such as
// \x1B and \\ are understood), and both numbers in decimal. Blank lines and
// lines starting with "#" are skipped. Every other byte of a record is zero.
//
//   make_user_file LIST OUTPUT          writes the list's records
//   make_user_file --repeat N LIST OUTPUT
//                                        writes the list's records N times over
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scan/user_record.h"

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'x' && i + 2 < text.size() + 1) {
      out += static_cast<char>(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'a') {
      out += '\a';
    } else if (next == 'e') {
      out += '\x1B';
    } else {
      out += next;
    }
  }
  return out;
}

void put_le(unsigned char* at, unsigned long long value, int bytes) {
  for (int i = 0; i < bytes; i++) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  long long repeat = 1;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--repeat") == 0) {
    repeat = atoll(argv[2]);
    first = 3;
  }
  if (argc - first != 2) {
    fprintf(stderr, "usage: make_user_file [--repeat N] LIST OUTPUT\n");
    return 2;
  }
  FILE* list = fopen(argv[first], "rb");
  if (list == nullptr) {
    fprintf(stderr, "make_user_file: %s: %s\n", argv[first], strerror(errno));
    return 1;
  }
  std::vector<UserRecord> records;
  char line[4096];
  int line_number = 0;
  while (fgets(line, sizeof line, list) != nullptr) {
    line_number++;
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    size_t second_bar = text.rfind('|');
    size_t first_bar = second_bar == std::string::npos ? second_bar : text.rfind('|', second_bar - 1);
    if (first_bar == std::string::npos) {
      fprintf(stderr, "make_user_file: %s:%d: expected name|key|value\n", argv[first], line_number);
      return 1;
    }
    std::string name = unescape(text.substr(0, first_bar));
    if (name.size() > 127) name.resize(127);
    UserRecord record;
    memset(&record, 0, sizeof record);
    record.bytes[NAME_LENGTH_OFFSET] = static_cast<unsigned char>(name.size());
    memcpy(record.bytes + NAME_OFFSET, name.data(), name.size());
    put_le(record.bytes + EXCLUDE_KEY_OFFSET,
           static_cast<unsigned long long>(strtoll(text.c_str() + first_bar + 1, nullptr, 10)), 2);
    put_le(record.bytes + DONOR_VALUE_OFFSET,
           static_cast<unsigned long long>(strtoll(text.c_str() + second_bar + 1, nullptr, 10)), 4);
    records.push_back(record);
  }
  fclose(list);
  FILE* output = fopen(argv[first + 1], "wb");
  if (output == nullptr) {
    fprintf(stderr, "make_user_file: %s: %s\n", argv[first + 1], strerror(errno));
    return 1;
  }
  for (long long pass = 0; pass < repeat; pass++) {
    if (!records.empty() &&
        fwrite(records.data(), sizeof(UserRecord), records.size(), output) != records.size()) {
      fprintf(stderr, "make_user_file: %s: %s\n", argv[first + 1], strerror(errno));
      return 1;
    }
  }
  if (fclose(output) != 0) {
    fprintf(stderr, "make_user_file: %s: %s\n", argv[first + 1], strerror(errno));
    return 1;
  }
  return 0;
}
