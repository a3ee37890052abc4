// A terminal screen for tests, kept by libvterm: bulletin bytes or a run's
// output go in, and the test reads back what a caller or the sysop would
// see in each cell. Rows and columns count from 1.
#ifndef KELDARAN_TESTING_EMULATED_TERMINAL_H_
#define KELDARAN_TESTING_EMULATED_TERMINAL_H_

#include <vterm.h>

#include <string>
#include <vector>

#include "testing/cp437_glyphs.h"

// What the colour readers report for the terminal's own default colour,
// and for a colour given as RGB rather than as a palette index.
constexpr int PALETTE_DEFAULT = -1;
constexpr int PALETTE_DIRECT = -2;

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    terminal_ = vterm_new(rows, columns);
    vterm_set_utf8(terminal_, 1);
    state_ = vterm_obtain_state(terminal_);
    // Bold stays an attribute of its own and does not brighten the colour
    // number, so a test can read both as they were sent.
    vterm_state_set_bold_highbright(state_, 0);
    screen_ = vterm_obtain_screen(terminal_);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() { vterm_free(terminal_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Feeds UTF-8 text and escape sequences as they are, as if they came
  // from a program.
  void write(const std::string& text) {
    vterm_input_write(terminal_, text.data(), text.size());
    vterm_screen_flush_damage(screen_);
  }
  // Feeds code page 437 bytes, as a PC terminal would read them.
  void write_cp437(const std::string& bytes) { write(utf8_from_cp437(bytes)); }

  // Fills every cell with |marker| in the default colours and puts the
  // cursor home, so that cells nothing writes afterwards can be told apart.
  void fill(char marker) {
    write("\033[0m");
    for (int row = 1; row <= rows_; row++) {
      write("\033[" + std::to_string(row) + ";1H" + std::string(columns_, marker));
    }
    write("\033[H");
  }

  // Keeps each row that scrolls off the top, so that a test can read the
  // whole of a text taller than the screen.
  void keep_scrolled_rows() {
    static const VTermScreenCallbacks CALLBACKS = [] {
      VTermScreenCallbacks callbacks = {};
      callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
        static_cast<EmulatedTerminal*>(user)->scrolled_.emplace_back(cells, cells + columns);
        return 1;
      };
      return callbacks;
    }();
    vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
  }
  // The rows that scrolled off and then the screen's: all the rows written.
  int all_rows() const { return static_cast<int>(scrolled_.size()) + rows_; }
  // A cell of all_rows(), |row| counted from the first that scrolled off.
  VTermScreenCell cell_of_all(int row, int column) const {
    int scrolled = static_cast<int>(scrolled_.size());
    if (row <= scrolled) return scrolled_[row - 1][column - 1];
    return cell(row - scrolled, column);
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  // The UTF-8 text of |length| cells of |row| from |column|; empty cells
  // read as blanks.
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int at = column; at < column + length && at <= columns_; at++) {
      VTermScreenCell here = cell(row, at);
      if (here.chars[0] == 0) {
        out += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && here.chars[i] != 0; i++) {
        append_utf8(here.chars[i], &out);
      }
    }
    return out;
  }
  // The whole row as UTF-8, trailing blanks removed.
  std::string row_text(int row) const {
    std::string out = text(row, 1, columns_);
    size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos ? 0 : end + 1);
    return out;
  }

  // The cell's colours as palette indices (SGR 30-37 are 0-7, SGR 90-97
  // are 8-15), or PALETTE_DEFAULT or PALETTE_DIRECT.
  int foreground_index(int row, int column) const { return palette_index(cell(row, column).fg); }
  int background_index(int row, int column) const { return palette_index(cell(row, column).bg); }
  bool blink(int row, int column) const { return cell(row, column).attrs.blink != 0; }

  int cursor_row() const { return cursor().row + 1; }
  int cursor_column() const { return cursor().col + 1; }
  // The pen that the next character written would get.
  int pen_foreground_index() const {
    VTermValue value;
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
    return palette_index(value.color);
  }
  bool pen_blink() const {
    VTermValue value;
    vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &value);
    return value.boolean != 0;
  }

  // A colour as a palette index, or PALETTE_DEFAULT or PALETTE_DIRECT.
  static int palette_index(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return PALETTE_DEFAULT;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return PALETTE_DIRECT;
  }

 private:
  VTermPos cursor() const {
    VTermPos position;
    vterm_state_get_cursorpos(state_, &position);
    return position;
  }

  int rows_;
  int columns_;
  VTerm* terminal_;
  VTermState* state_;
  VTermScreen* screen_;
  std::vector<std::vector<VTermScreenCell>> scrolled_;
};

#endif  // KELDARAN_TESTING_EMULATED_TERMINAL_H_
