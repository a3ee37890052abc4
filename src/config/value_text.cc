/*
 * Classifies the text of one value by its characters alone, without knowing where in the file the
 * value stood. read_number_text finds where a number ends, and looks_like_number builds on it by
 * allowing nothing but blanks after that point. No function here changes its input or keeps state,
 * so they can be called in any order.
 */
#include "config/value_text.h"

#include <cstring>

#include "platform/quoting.h"

namespace {

// The same bytes config_number skips, so that both find a number's start at the same place.
bool is_white_space(unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

NumberText read_number_text(const char* text) {
  const char* next = text;
  while (is_white_space(static_cast<unsigned char>(*next))) next++;
  if (*next == '+' || *next == '-') next++;
  const char* digits = next;
  while (*next >= '0' && *next <= '9') next++;
  // "-x" comes back whole, sign included: a sign counts only with a digit after it.
  if (next == digits) return {false, text};
  return {true, next};
}

bool only_blanks(const char* text) { return text[strspn(text, " \t")] == '\0'; }

bool ends_in_blank(const char* text) {
  size_t length = strlen(text);
  return length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t');
}

std::string without_trailing_blanks(const char* text) {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
  return trimmed;
}

bool looks_like_number(const char* text) {
  NumberText number = read_number_text(text);
  return number.digits && only_blanks(number.rest);
}

bool looks_like_sentence(const char* text) {
  if (strpbrk(text, "/\\.") != nullptr) return false;
  int blanks = 0;
  for (const char* p = text; *p != '\0'; p++) {
    // Only the last space of a run counts, and trailing ones do not: "one  two three" gives 2.
    if (*p == ' ' && p[1] != ' ' && p[1] != '\0') blanks++;
  }
  return blanks >= 2;
}

bool looks_like_path_or_words(const char* text) {
  if (strchr(text, '/') != nullptr || strchr(text, '\\') != nullptr) return true;
  for (const char* p = text; p[0] != '\0' && p[1] != '\0'; p++) {
    if (is_letter(p[0]) && is_letter(p[1])) return true;
  }
  return false;
}

BulletinForm bulletin_form_of(const char* path) {
  std::string trimmed = without_trailing_blanks(path);
  // The size test keeps the index from wrapping below zero. "A.ANS " is trimmed to five
  // characters, with its dot at index 1.
  if (trimmed.size() < 4 || trimmed[trimmed.size() - 4] != '.') return BulletinForm::NONE;
  char extension[4] = {upper(trimmed[trimmed.size() - 3]), upper(trimmed[trimmed.size() - 2]),
                       upper(trimmed[trimmed.size() - 1]), '\0'};
  if (strcmp(extension, "ANS") == 0) return BulletinForm::ANSI;
  if (strcmp(extension, "ASC") == 0) return BulletinForm::ASCII;
  if (strcmp(extension, "RIP") == 0) return BulletinForm::RIP;
  return BulletinForm::NONE;
}

bool looks_like_utf8(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + strlen(text);
  bool any = false;
  while (p < end) {
    if (*p < 0x80) {
      p++;
      continue;
    }
    int length = utf8_sequence_length(p, end);
    if (length < 2) return false;
    any = true;
    p += length;
  }
  return any;
}
