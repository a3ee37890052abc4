#include "run/console_screens.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/format_text.h"

namespace {

constexpr int BANNER_COLUMN = 25;
constexpr int BANNER_INNER_WIDTH = 28;

constexpr int PROGRESS_ROW = 13;
constexpr int PROGRESS_COLUMN = 5;
// Must stay byte for byte as it is; the record's number follows it directly.
constexpr char CHECKING_USER[] = "Checking User ";

// The one-line messages are centred on this row.
constexpr int MESSAGE_ROW = 11;

// True for the bytes of a printf conversion between its "%" and its letter:
// flags, width, precision and length.
constexpr bool is_inside_conversion(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9') ||
         c == 'h' || c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'L';
}

// The columns that the text of |format| itself takes on a row of the
// console: one for each byte from the space up (a code page 437 character),
// none for a control byte such as a bell, and none for a conversion, whose
// argument the caller counts; "%%" prints one "%".
constexpr int fixed_columns(const char* format) {
  int columns = 0;
  for (int i = 0; format[i] != '\0'; i++) {
    if (format[i] != '%') {
      if (static_cast<unsigned char>(format[i]) >= 0x20) columns++;
      continue;
    }
    i++;
    if (format[i] == '%') {
      columns++;
      continue;
    }
    while (is_inside_conversion(format[i])) i++;
    if (format[i] == '\0') break;
  }
  return columns;
}

constexpr int PROGRESS_NUMBER_COLUMN = PROGRESS_COLUMN + fixed_columns(CHECKING_USER);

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

// Writes a one-line message on row 11 in |colour|, alone on the row and
// centred by the columns it takes: those of |format|'s own text, and
// |argument_columns| for what its conversions put in. The path in it may be
// of any length: the text is formatted into a buffer of its own size.
void show_message_line(Console* console, int colour, size_t argument_columns, const char* format,
                       ...) PRINTF_FORMAT(4, 5);
void show_message_line(Console* console, int colour, size_t argument_columns, const char* format,
                       ...) {
  va_list args;
  va_start(args, format);
  std::string message = format_text_list(format, args);
  va_end(args);
  console->set_colour(colour);
  console->place_cursor(1, MESSAGE_ROW);
  console->clear_to_end_of_row();
  int visible_length = fixed_columns(format) + static_cast<int>(argument_columns);
  console->place_cursor(message_column(visible_length), MESSAGE_ROW);
  console->write_text(message.c_str());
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

void ProgressLine::begin() {
  console_->set_colour(14);
  console_->place_cursor(1, PROGRESS_ROW);
  console_->clear_to_end_of_row();
  console_->place_cursor(1, PROGRESS_ROW + 1);
  console_->clear_to_end_of_row();
  console_->place_cursor(PROGRESS_COLUMN, PROGRESS_ROW);
  console_->write_text(CHECKING_USER);
}

void ProgressLine::show(int64_t record_number) {
  // The number only grows, so each update covers the one before it.
  console_->place_cursor(PROGRESS_NUMBER_COLUMN, PROGRESS_ROW);
  console_->print("%" PRId64 " to find the best type of users!!!!", record_number);
  shown_ = record_number;
}

void show_open_failure(Console* console, const char* path, OpenKind kind) {
  const char* kind_word = kind == OpenKind::INPUT ? "Input" : "Output";
  show_message_line(console, 12, strlen(path) + strlen(kind_word),
                    "\aError Opening %s file for %s ...... Aborting!\a", path, kind_word);
}

void show_write_failure(Console* console, const char* path) {
  show_message_line(console, 12, strlen(path), "\aError Writing %s file ...... Aborting!\a", path);
}

void show_read_failure(Console* console, const char* path) {
  show_message_line(console, 12, strlen(path), "\aError Reading %s file ...... Aborting!\a", path);
}

void show_config_refusal(Console* console, const char* path) {
  show_message_line(console, 12, strlen(path), "\aRefusing %s file ...... Aborting!\a", path);
}

void show_lock_wait(Console* console, const char* path) {
  show_message_line(console, 14, strlen(path), "Waiting For Another Run Using %s file...", path);
}

void clear_lock_wait(Console* console) {
  console->place_cursor(1, MESSAGE_ROW);
  console->clear_to_end_of_row();
  console->set_colour(12);
}

void show_lock_failure(Console* console, const char* path) {
  show_message_line(console, 12, strlen(path), "\aError Locking %s file ...... Aborting!\a", path);
}

void show_memory_failure(Console* console) {
  show_message_line(console, 12, 0, "\aError: Out Of Memory ...... Aborting!\a");
}
