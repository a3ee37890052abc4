/*
 * Recognises the word NONE: is_none_text ignores case and one final LF, while is_none_path wants
 * exactly those four capitals and nothing after them.
 */
#include "bulletins/none_text.h"

#include <cstring>

bool is_none_text(const char* text) {
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\n') length--;
  if (length != 4) return false;
  static const char kWord[] = "NONE";
  for (size_t i = 0; i < 4; i++) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return false;
  }
  return true;
}

bool is_none_path(const char* path) { return strcmp(path, "NONE") == 0; }
