#include "platform/terminal_console.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

std::string pc_colour_sequence(int colour) {
  // PC colours put blue in bit 0 and red in bit 2; ANSI the other way round.
  static const int ANSI_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int base = (colour & 8) ? 90 : 30;
  char sequence[24];
  snprintf(sequence, sizeof sequence, "\033[%d;%dm", (colour & 128) ? 5 : 25,
           base + ANSI_ORDER[colour & 7]);
  return sequence;
}

void TerminalConsole::emit(const char* text) { emit(text, strlen(text)); }

void TerminalConsole::clear_screen() {
  screen_.clear_screen();
  emit("\033[H\033[2J");
}

void TerminalConsole::place_cursor(int column, int row) {
  screen_.place_cursor(column, row);
  char sequence[24];
  int length = snprintf(sequence, sizeof sequence, "\033[%d;%dH", screen_.cursor_row(),
                        screen_.cursor_column());
  emit(sequence, static_cast<size_t>(length));
}

void TerminalConsole::set_colour(int colour) {
  screen_.set_colour(colour);
  if (colour_) emit(pc_colour_sequence(colour).c_str());
}

void TerminalConsole::write_text(const char* text) {
  std::string out;
  char glyph[4];
  for (const char* p = text; *p != '\0'; p++) {
    unsigned char byte = static_cast<unsigned char>(*p);
    bool wrapped = screen_.put(byte);
    if (byte == '\a') {
      out += '\a';
    } else if (byte == '\r') {
      out += '\r';
    } else if (byte == '\n') {
      // Index: down one row in the same column, as the PC console's line
      // feed does; a bare LF would come out as CR LF through the tty.
      out += "\033D";
    } else {
      out.append(glyph, static_cast<size_t>(cp437_to_utf8(byte, glyph)));
      // The PC console moves to the next row as soon as the last column is
      // written; a terminal waits, or is wider. Go there now, as it did.
      if (wrapped) out += "\r\033D";
    }
  }
  emit(out.data(), out.size());
}

void TerminalConsole::clear_to_end_of_row() {
  screen_.clear_to_end_of_row();
  emit("\033[K");
}

bool TerminalConsole::progress_due() {
  // The clock is looked at only every 64th record: cheap, and still often
  // enough for 30 updates a second at any plausible scan speed.
  if ((progress_calls_++ & 63) != 0) return false;
  int64_t now = output_.milliseconds();
  if (last_progress_ != INT64_MIN && now - last_progress_ < 33) return false;
  last_progress_ = now;
  return true;
}

void TerminalConsole::end_run() {
  if (colour_) emit("\033[0m");
  // What follows (the lines below the screen) starts on the row after the
  // last one drawn, wherever the cursor was left, so that a long line
  // cannot wrap over a row of the screen.
  int last = screen_.last_used_row();
  if (last > screen_.cursor_row()) {
    char sequence[24];
    int length = snprintf(sequence, sizeof sequence, "\033[%d;1H", last);
    emit(sequence, static_cast<size_t>(length));
  }
  emit("\r\n");
}

void LogConsole::end_run() {
  if (ended_) return;
  ended_ = true;
  std::string out;
  int last = screen_.last_used_row();
  for (int row = 1; row <= last; row++) {
    std::string text = screen_.row_text(row);
    if (only_rows_with_text_ && text.empty()) continue;
    out += cp437_text_to_utf8(text);
    out += '\n';
  }
  output_.write(out.data(), out.size());
}
