/*
 * Compares a value with the word NONE, loosely for texts and exactly for paths.
 */
#include "config/none_text.h"

#include <cstring>

namespace {

constexpr char NONE_WORD[] = "NONE";
constexpr size_t NONE_LENGTH = sizeof NONE_WORD - 1;

}  // namespace

bool is_none_text(const char* text) {
  size_t length = strlen(text);
  // Takes off one line feed at most, so NONE followed by two does not match.
  if (length > 0 && text[length - 1] == '\n') length--;
  if (length != NONE_LENGTH) return false;
  for (size_t i = 0; i < NONE_LENGTH; i++) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != NONE_WORD[i]) return false;
  }
  return true;
}

bool is_none_path(const char* path) { return strcmp(path, NONE_WORD) == 0; }
