// What the run draws on the console: the banner, the usage screen, the
// scan's progress line and the one-line failure reports.
#ifndef KELDARAN_RUN_CONSOLE_SCREENS_H_
#define KELDARAN_RUN_CONSOLE_SCREENS_H_

#include <cstdint>

#include "board/diagnostics.h"
#include "platform/console.h"

// Clears the screen and draws the banner on rows 1 to 8 from column 25, in
// light red; the colour stays light red afterwards.
void show_banner(Console* console);

// Draws the usage screen on rows 11 to 17.
void show_usage(Console* console);

// The scan's progress line, in yellow: "Checking User " on row 13, and after
// it the number of the record being examined.
class ProgressLine {
 public:
  // |console| must stay live while this line is in use.
  explicit ProgressLine(Console* console) : console_(console) {}

  // Clears rows 13 and 14 and writes "Checking User ".
  void begin();
  // Shows |record_number|, unless the console says that an update now
  // would come sooner than a person can read it. Called for every record,
  // so it does no more than ask.
  void record(int64_t record_number) {
    if (console_->progress_due()) show(record_number);
  }
  // Shows the last record's number, |record_count|, unless it is shown
  // already; with no record the line stays as begin left it.
  void finish(int64_t record_count) {
    if (record_count != shown_) show(record_count);
  }

 private:
  void show(int64_t record_number);

  Console* console_;
  int64_t shown_ = 0;  // the number on the line; 0 for none
};

// Draws the open-failure line for |path| on row 11.
void show_open_failure(Console* console, const char* path, OpenKind kind);

// Draws the line that says the bulletin at |path| could not be written.
void show_write_failure(Console* console, const char* path);

// Draws the line that says the file at |path| (the user file or the
// configuration) could not be read.
void show_read_failure(Console* console, const char* path);

// Draws the line that says the file at |path| was refused: the
// configuration, or a user file that holds nothing.
void show_config_refusal(Console* console, const char* path);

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
