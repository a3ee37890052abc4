/*
 * Builds printable copies of text for messages along two routes. visible_text() converts code page
 * 437 byte by byte, while visible_system_text() copies whole UTF-8 sequences that
 * utf8_sequence_length() accepts. Both spell out a refused byte as \x and two hex digits, and
 * visible_absolute_path() joins the two routes in one string.
 */
#include "platform/quoting.h"

#include "platform/cp437.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"

std::string quoted_value(const char* text) {
  std::string quoted = "\"";
  quoted += visible_text(text);
  quoted += '"';
  return quoted;
}

std::string visible_text(const char* text) {
  std::string quoted;
  char glyph[4];
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
    if (*p < 0x20 || *p == 0x7F) {
      quoted += format_text("\\x%02X", *p);
    } else {
      quoted.append(glyph, static_cast<size_t>(cp437_to_utf8(*p, glyph)));
    }
  }
  return quoted;
}

int utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  if (p >= end) return 0;
  if (*p >= 0x20 && *p < 0x7F) return 1;
  // Control bytes and 0x7F also end here, being below 0xC2, as do stray continuation bytes.
  if (*p < 0xC2 || *p > 0xF4) return 0;
  int needed = *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
  for (int i = 1; i < needed; i++) {
    if (p + i >= end || (p[i] & 0xC0) != 0x80) return 0;
  }
  // No overlong forms, surrogates or C1 controls (U+0080 to U+009F).
  if (needed == 2 && *p == 0xC2 && p[1] < 0xA0) return 0;
  if (needed == 3 && *p == 0xE0 && p[1] < 0xA0) return 0;
  if (needed == 3 && *p == 0xED && p[1] >= 0xA0) return 0;
  if (needed == 4 && *p == 0xF0 && p[1] < 0x90) return 0;
  // F4 90 80 80 would be U+110000, one past the last code point.
  if (needed == 4 && *p == 0xF4 && p[1] >= 0x90) return 0;
  return needed;
}

std::string visible_system_text(const std::string& text) {
  std::string shown;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    int length = utf8_sequence_length(p, end);
    if (length == 0) {
      shown += format_text("\\x%02X", *p);
      // Skips one byte only, so the next is judged afresh: E2 82 41 becomes \xE2\x82A.
      p++;
    } else {
      shown.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
      p += length;
    }
  }
  return shown;
}

std::string quoted_system_text(const char* text) {
  std::string quoted = "\"";
  quoted += visible_system_text(text);
  quoted += '"';
  return quoted;
}

std::string visible_absolute_path(const char* path) {
  if (is_absolute_path(path)) return visible_text(with_system_separators(path).c_str());
  std::string directory = current_directory();
  std::string full = with_system_separators(absolute_path(path));
  if (full.compare(0, directory.size(), directory) != 0) return visible_text(full.c_str());
  // The directory is the system's text and the rest is code page 437, so the string is split at
  // directory.size() and each part decoded its own way.
  return visible_system_text(directory) + visible_text(full.c_str() + directory.size());
}
