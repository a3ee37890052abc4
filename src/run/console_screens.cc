#include "run/console_screens.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int BANNER_COLUMN = 25;
constexpr int BANNER_INNER_WIDTH = 28;

// Writes one banner row: the text set within the 28 columns between the
// double borders. Of an odd surplus the left side gets the extra space, as
// on the "Courtesy of" row.
void banner_row(Console* console, int row, const char* text) {
  int length = static_cast<int>(strlen(text));
  int right = (BANNER_INNER_WIDTH - length) / 2;
  int left = BANNER_INNER_WIDTH - length - right;
  console->place_cursor(BANNER_COLUMN, row);
  console->print("\xBA%*s%s%*s\xBA", left, "", text, right, "");
}

// Writes a one-line message on row 11, centred by its |visible_length|, in
// light red. The path in it may be of any length: the text is formatted
// into a buffer of its own size.
void show_failure_line(Console* console, int visible_length, const char* format, ...)
    PRINTF_FORMAT(3, 4);
void show_failure_line(Console* console, int visible_length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> message(length < 0 ? 1 : static_cast<size_t>(length) + 1, '\0');
  if (length >= 0) vsnprintf(message.data(), message.size(), format, again);
  va_end(again);
  console->set_colour(12);
  console->place_cursor(1, 11);
  console->clear_to_end_of_row();
  console->place_cursor(message_column(visible_length), 11);
  console->write_text(message.data());
}

}  // namespace

int message_column(int visible_length) {
  int column = 40 - visible_length / 2;
  return column < 1 ? 1 : column;
}

void show_banner(Console* console) {
  console->clear_screen();
  console->set_colour(12);
  console->place_cursor(BANNER_COLUMN, 1);
  console->write_text(
      "\xD6\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB7");
  banner_row(console, 2, "Keldaran!");
  console->place_cursor(BANNER_COLUMN, 3);
  console->write_text("\xBA         Courtesy of        \xBA");
  banner_row(console, 4, "The Keldaran Project");
  banner_row(console, 5, "Keldaran Support BBS");
  banner_row(console, 6, "Springfield");
  banner_row(console, 7, "(555) 010-0142");
  console->place_cursor(BANNER_COLUMN, 8);
  console->write_text(
      "\xD3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBD");
}

void show_usage(Console* console) {
  console->place_cursor(1, 11);
  console->set_colour(142);
  console->write_text("\a\aCannot Open Config File Keldaran.cfg!\a\a\r\n");
  console->set_colour(12);
  console->write_text("\r\nUsage:   Keldaran <config.name>\r\n");
  console->set_colour(14);
  console->write_text("                         ^\r\n");
  console->set_colour(14);
  console->write_text("                         Name Of Configuration File\r\n\r\n");
  console->set_colour(15);
  console->write_text("   PLEASE SEE KELDARAN.DOC FOR MORE DETAILS!       ");
}

void show_open_failure(Console* console, const char* path, OpenKind kind) {
  const char* kind_word = kind == OpenKind::INPUT ? "Input" : "Output";
  // The fixed text has 41 visible characters; the bells print nothing.
  int visible_length = static_cast<int>(strlen(path) + strlen(kind_word)) + 41;
  show_failure_line(console, visible_length, "\aError Opening %s file for %s ...... Aborting!\a",
                    path, kind_word);
}

void show_write_failure(Console* console, const char* path) {
  int visible_length = static_cast<int>(strlen(path)) + 36;
  show_failure_line(console, visible_length, "\aError Writing %s file ...... Aborting!\a", path);
}

void show_read_failure(Console* console, const char* path) {
  int visible_length = static_cast<int>(strlen(path)) + 36;
  show_failure_line(console, visible_length, "\aError Reading %s file ...... Aborting!\a", path);
}

void show_lock_wait(Console* console, const char* path) {
  // The fixed text has 38 visible characters.
  int visible_length = static_cast<int>(strlen(path)) + 38;
  console->set_colour(14);
  console->place_cursor(1, 11);
  console->clear_to_end_of_row();
  console->place_cursor(message_column(visible_length), 11);
  console->print("Waiting For Another Run Using %s file...", path);
}

void clear_lock_wait(Console* console) {
  console->place_cursor(1, 11);
  console->clear_to_end_of_row();
  console->set_colour(12);
}

void show_lock_failure(Console* console, const char* path) {
  int visible_length = static_cast<int>(strlen(path)) + 36;
  show_failure_line(console, visible_length, "\aError Locking %s file ...... Aborting!\a", path);
}

void show_memory_failure(Console* console) {
  show_failure_line(console, 37, "\aError: Out Of Memory ...... Aborting!\a");
}
