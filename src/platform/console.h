// The text console: 80 columns by 25 rows, columns and rows counted from 1,
// the 16 PC text colours plus blink (128). The run says where and in which
// colour; each implementation decides how a terminal, a log or a test screen
// shows it.
#ifndef KELDARAN_PLATFORM_CONSOLE_H_
#define KELDARAN_PLATFORM_CONSOLE_H_

#include <memory>
#include <string>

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
// output is one, otherwise plain text for a log (see choose_console_form).
// A |quiet| run draws nothing: what it leaves on the screen goes out at the
// end as plain lines, on a terminal as in a log.
std::unique_ptr<Console> make_console(bool quiet = false);

// How standard output shows the console.
enum class ConsoleForm {
  TERMINAL,                 // drawn with ECMA-48 sequences, in colour
  TERMINAL_WITHOUT_COLOUR,  // drawn the same way, but no colour is set
  LOG,                      // the final screen once, as plain lines
};

// A terminal is drawn in colour unless NO_COLOR is set to anything but an
// empty text; one that says it cannot move the cursor (a TERM of "dumb",
// or none on a system that names its terminals) gets the log form, as
// anything that is no terminal does.
ConsoleForm choose_console_form(bool is_terminal, bool dumb_terminal, bool no_colour);

// The form standard output takes on this machine now. make_console gives
// the log form as well to a terminal too_narrow_for_console().
ConsoleForm standard_output_form();

// True when standard output is a terminal narrower than the console's 80
// columns, on which every row of the screen would wrap into the next.
bool too_narrow_for_console();

// The size of the terminal on standard output, in columns and rows. False
// when standard output is no terminal, or the terminal does not say.
bool standard_output_size(int* columns, int* rows);

// Readies a terminal on standard output to act on the ECMA-48 sequences in
// text written with write_standard_output_text (a Windows console must be
// told to); it is given back as it was when the program ends. False when
// it cannot act on them.
bool prepare_standard_output_for_sequences();

// Writes UTF-8 text to standard output or standard error, as the system
// needs it written (a Windows console takes it as UTF-16). A failure does
// not stop the run, whose bulletins matter more; it is kept for the end,
// as below.
void write_standard_output_text(const std::string& text);
void write_standard_error_text(const std::string& text);

// The system's reason (an errno value) for the first write to standard
// output, or to standard error, that failed in this process, the console's
// own included; 0 while none has.
int standard_output_write_error();
int standard_error_write_error();

// The signal (or console event) that came once every bulletin of the run
// was in place, one held back while they were put in place among them, as
// the messages name it ("SIGTERM"): the run then went on to its end, as
// there was nothing left to undo. Empty when none came.
std::string signal_after_replacement_name();

#endif  // KELDARAN_PLATFORM_CONSOLE_H_
