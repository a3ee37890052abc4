// An 80 x 25 PC text screen held in memory: what the console shows, cell by
// cell. The terminal and log consoles keep one, and tests look at it.
#ifndef KELDARAN_PLATFORM_SCREEN_MODEL_H_
#define KELDARAN_PLATFORM_SCREEN_MODEL_H_

#include <string>

#include "platform/console.h"

// The background is the console's own and never changes, so a cell holds
// only its character and colour.
struct ScreenCell {
  unsigned char character;  // code page 437
  unsigned char colour;     // PC colour 0 to 15, plus 128 for blink
};

class ScreenModel : public Console {
 public:
  ScreenModel();

  void clear_screen() override;
  void place_cursor(int column, int row) override;
  void set_colour(int colour) override;
  void write_text(const char* text) override;
  void clear_to_end_of_row() override;

  // Applies one byte of text; true when it wrapped to the next row.
  bool put(unsigned char byte);

  // Cells are counted from 1, as the cursor is.
  const ScreenCell& cell(int column, int row) const { return cells_[row - 1][column - 1]; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  int bells() const { return bells_; }
  // The row's characters with trailing blanks removed, in code page 437.
  std::string row_text(int row) const;
  // The last row that holds anything but blanks, or 0 when none does.
  int last_used_row() const;

 private:
  void next_row();

  ScreenCell cells_[CONSOLE_ROWS][CONSOLE_COLUMNS];
  int column_ = 1;
  int row_ = 1;
  unsigned char colour_ = 7;
  int bells_ = 0;
};

#endif  // KELDARAN_PLATFORM_SCREEN_MODEL_H_
