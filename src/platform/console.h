// The text console: 80 columns by 25 rows, columns and rows counted from 1,
// the 16 PC text colours plus blink (128). The run says where and in which
// colour; each implementation decides how a terminal, a log or a test screen
// shows it.
#ifndef KELDARAN_PLATFORM_CONSOLE_H_
#define KELDARAN_PLATFORM_CONSOLE_H_

#include <memory>

#include "platform/printf_format.h"

constexpr int CONSOLE_COLUMNS = 80;
constexpr int CONSOLE_ROWS = 25;

class Console {
 public:
  virtual ~Console() = default;
  // Clears every cell and puts the cursor at column 1, row 1.
  virtual void clear_screen() = 0;
  virtual void place_cursor(int column, int row) = 0;
  // Sets the foreground and blink; the background stays as it was.
  virtual void set_colour(int colour) = 0;
  // Writes code page 437 text at the cursor. BEL sounds the bell and writes
  // nothing, CR goes to column 1, LF goes down one row in the same column,
  // and text reaching the right edge goes on at column 1 of the next row.
  virtual void write_text(const char* text) = 0;
  // Clears from the cursor to the end of its row; the cursor stays.
  virtual void clear_to_end_of_row() = 0;
  // False when a progress update now would come sooner than a person can
  // read it; the caller then skips it, and shows the last one regardless.
  virtual bool progress_due() { return true; }
  // Leaves the console as the shell expects it when the run ends, on any
  // path: a terminal gets its colours reset and the cursor on a fresh line;
  // a log gets the screen's text once.
  virtual void end_run() {}

  // Formats and writes text at the cursor.
  void print(const char* format, ...) PRINTF_FORMAT(2, 3);
};

// The console of the machine the program runs on: a terminal when standard
// output is one, otherwise plain text for a log.
std::unique_ptr<Console> make_console();

#endif  // KELDARAN_PLATFORM_CONSOLE_H_
