/*
 * Keeps a text screen as a grid of cells, with a cursor and a current colour that new cells and
 * blanks take. Text passes byte by byte through put, which acts on a control or stores a cell and
 * moves on, using next_row to go down or scroll. The cursor counts from 1 and stays within the
 * screen, and the writes into the grid rely on that.
 */
#include "platform/screen_model.h"

#include <cstring>

ScreenModel::ScreenModel() { clear_screen(); }

void ScreenModel::clear_screen() {
  for (auto& row : cells_) {
    for (auto& cell : row) cell = ScreenCell{' ', colour_};
  }
  column_ = 1;
  row_ = 1;
}

void ScreenModel::place_cursor(int column, int row) {
  if (column < 1) column = 1;
  if (column > CONSOLE_COLUMNS) column = CONSOLE_COLUMNS;
  if (row < 1) row = 1;
  if (row > CONSOLE_ROWS) row = CONSOLE_ROWS;
  column_ = column;
  row_ = row;
}

// The mask keeps the four colour bits and the blink bit: 0x4C becomes 0x0C, and 0x8E stays as it
// is.
void ScreenModel::set_colour(int colour) { colour_ = static_cast<unsigned char>(colour & 0x8F); }

void ScreenModel::next_row() {
  if (row_ < CONSOLE_ROWS) {
    row_++;
    return;
  }
  // The bottom row scrolls the screen up by one.
  memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
  for (auto& cell : cells_[CONSOLE_ROWS - 1]) cell = ScreenCell{' ', colour_};
}

bool ScreenModel::put(unsigned char byte) {
  switch (byte) {
    case '\a':
      bells_++;
      return false;
    case '\r':
      column_ = 1;
      return false;
    case '\n':
      next_row();
      return false;
    default:
      cells_[row_ - 1][column_ - 1] = ScreenCell{byte, colour_};
      if (column_ < CONSOLE_COLUMNS) {
        column_++;
        return false;
      }
      // Wraps as soon as the last column is filled, so the cursor never rests beyond it.
      column_ = 1;
      next_row();
      return true;
  }
}

void ScreenModel::write_text(const char* text) {
  for (const char* p = text; *p != '\0'; p++) put(static_cast<unsigned char>(*p));
}

void ScreenModel::clear_to_end_of_row() {
  for (int column = column_; column <= CONSOLE_COLUMNS; column++) {
    cells_[row_ - 1][column - 1] = ScreenCell{' ', colour_};
  }
}

std::string ScreenModel::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= CONSOLE_COLUMNS; column++) text += cell(column, row).character;
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

int ScreenModel::last_used_row() const {
  for (int row = CONSOLE_ROWS; row >= 1; row--) {
    if (!row_text(row).empty()) return row;
  }
  return 0;
}
