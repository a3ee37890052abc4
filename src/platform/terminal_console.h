// The two ways the console reaches standard output, shared by every
// platform: as ECMA-48 sequences on a terminal, or as plain text for a log.
// Both keep a ScreenModel of what an 80 x 25 PC screen would show.
#ifndef KELDARAN_PLATFORM_TERMINAL_CONSOLE_H_
#define KELDARAN_PLATFORM_TERMINAL_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/screen_model.h"

// Where the console's bytes go, and the clock that spaces progress updates.
struct ConsoleOutput {
  void (*write)(const char* data, size_t size);
  int64_t (*milliseconds)();
};

// A terminal: every operation goes out at once as its ECMA-48 sequence, text
// as UTF-8. Progress updates come at most about 30 times a second. Without
// |colour| no colour or blink is ever set, nor reset at the end.
class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(ConsoleOutput output, bool colour = true)
      : output_(output), colour_(colour) {}

  void clear_screen() override;
  void place_cursor(int column, int row) override;
  void set_colour(int colour) override;
  void write_text(const char* text) override;
  void clear_to_end_of_row() override;
  bool progress_due() override;
  // Resets the colours and puts the cursor at the start of the line below
  // both the cursor and the last row that holds text.
  void end_run() override;

  const ScreenModel& screen() const { return screen_; }

 private:
  void emit(const char* data, size_t size) { output_.write(data, size); }
  void emit(const char* text);

  ConsoleOutput output_;
  bool colour_;
  ScreenModel screen_;
  int64_t last_progress_ = INT64_MIN;
  unsigned progress_calls_ = 0;
};

// A log or a pipe: nothing is written until the run ends; then the screen's
// rows, from the first to the last that holds text, as UTF-8 lines with
// trailing blanks removed. No escape sequences, no bells. With
// |only_rows_with_text| (a quiet run, on a terminal or not) the blank rows
// are left out, so that a failure's line stands alone.
class LogConsole : public Console {
 public:
  explicit LogConsole(ConsoleOutput output, bool only_rows_with_text = false)
      : output_(output), only_rows_with_text_(only_rows_with_text) {}

  void clear_screen() override { screen_.clear_screen(); }
  void place_cursor(int column, int row) override { screen_.place_cursor(column, row); }
  void set_colour(int colour) override { screen_.set_colour(colour); }
  void write_text(const char* text) override { screen_.write_text(text); }
  void clear_to_end_of_row() override { screen_.clear_to_end_of_row(); }
  // Only the final state reaches the log, so updates in between are skipped.
  bool progress_due() override { return false; }
  void end_run() override;

 private:
  ConsoleOutput output_;
  bool only_rows_with_text_;
  ScreenModel screen_;
  bool ended_ = false;
};

// The ECMA-48 select-graphic-rendition sequence for a PC text colour: the
// foreground (30-37, or 90-97 for the bright half) and blink on or off.
std::string pc_colour_sequence(int colour);

#endif  // KELDARAN_PLATFORM_TERMINAL_CONSOLE_H_
