/*
 * Holds the console logic shared by all systems: formatting ahead of write_text, and the choice of
 * output form.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

void Console::print(const char* format, ...) {
  // The console is 80 x 25; nothing written to it is longer than a screen.
  char text[CONSOLE_COLUMNS * CONSOLE_ROWS + 1];
  va_list args;
  va_start(args, format);
  // Cuts longer text to 2000 bytes, still null-terminated.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  write_text(text);
}

bool too_narrow_for_console() {
  int columns = 0, rows = 0;
  // An unknown size counts as wide enough.
  return standard_output_size(&columns, &rows) && columns < CONSOLE_COLUMNS;
}

ConsoleForm choose_console_form(bool is_terminal, bool dumb_terminal, bool no_colour) {
  // Tested first, so no_colour matters only on a capable terminal.
  if (!is_terminal || dumb_terminal) return ConsoleForm::LOG;
  return no_colour ? ConsoleForm::TERMINAL_WITHOUT_COLOUR : ConsoleForm::TERMINAL;
}
