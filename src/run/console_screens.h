// What the run draws on the console: the banner, the usage screen and the
// one-line failure reports.
#ifndef KELDARAN_RUN_CONSOLE_SCREENS_H_
#define KELDARAN_RUN_CONSOLE_SCREENS_H_

#include "platform/console.h"

enum class OpenKind { INPUT, OUTPUT };

// Clears the screen and draws the banner on rows 1 to 8 from column 25, in
// light red; the colour stays light red afterwards.
void show_banner(Console* console);

// Draws the usage screen on rows 11 to 17.
void show_usage(Console* console);

// Draws the open-failure line for |path| on row 11.
void show_open_failure(Console* console, const char* path, OpenKind kind);

// Draws the line that says the bulletin at |path| could not be written.
void show_write_failure(Console* console, const char* path);

// Draws the line that says the file at |path| (the user file or the
// configuration) could not be read.
void show_read_failure(Console* console, const char* path);

// Draws, on row 11 in yellow, the line that says the run waits for another
// run of the configuration at |path| to end; clear_lock_wait() takes it
// away again and sets light red back.
void show_lock_wait(Console* console, const char* path);
void clear_lock_wait(Console* console);

// Draws the line that says the run gave up waiting for that other run.
void show_lock_failure(Console* console, const char* path);

// Draws the line that says the run ran out of memory.
void show_memory_failure(Console* console);

// The column at which a message of |visible_length| characters is centred on
// an 80-column row; 1 when it is too long for that.
int message_column(int visible_length);

#endif  // KELDARAN_RUN_CONSOLE_SCREENS_H_
