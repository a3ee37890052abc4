// A terminal screen for tests, kept by libvterm: bulletin bytes go in, and
// the test reads back what a caller would see in each cell.
#ifndef KELDARAN_BULLETINS_TESTING_VTERM_H_
#define KELDARAN_BULLETINS_TESTING_VTERM_H_

#include <vterm.h>

#include <cstdint>
#include <string>

// The Unicode glyph a PC screen shows for |byte| of code page 437, for the
// bytes a bulletin holds: printable ASCII and the box characters. Other
// bytes of the upper half come out as U+FFFD, so a stray one shows.
inline uint32_t testing_cp437_glyph(unsigned char byte) {
  switch (byte) {
    case 0xB3:
      return 0x2502;  // │
    case 0xBA:
      return 0x2551;  // ║
    case 0xB7:
      return 0x2556;  // ╖
    case 0xBD:
      return 0x255C;  // ╜
    case 0xBF:
      return 0x2510;  // ┐
    case 0xC0:
      return 0x2514;  // └
    case 0xC4:
      return 0x2500;  // ─
    case 0xD3:
      return 0x2559;  // ╙
    case 0xD6:
      return 0x2553;  // ╓
    case 0xD9:
      return 0x2518;  // ┘
    case 0xDA:
      return 0x250C;  // ┌
    default:
      return byte < 0x80 ? byte : 0xFFFD;
  }
}

// |bytes| in UTF-8 for the terminal. Control bytes (ESC, CR, LF) go through
// as they are, so escape sequences and line ends act on the screen.
inline std::string testing_cp437_to_utf8(const std::string& bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    uint32_t glyph = testing_cp437_glyph(byte);
    if (glyph < 0x80) {
      text += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
      text += static_cast<char>(0xC0 | (glyph >> 6));
      text += static_cast<char>(0x80 | (glyph & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (glyph >> 12));
      text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (glyph & 0x3F));
    }
  }
  return text;
}

class TestingTerminal {
 public:
  TestingTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    terminal_ = vterm_new(rows, columns);
    vterm_set_utf8(terminal_, 1);
    // Bold stays an attribute of its own and does not brighten the colour
    // number, so a test can read both as they were sent.
    vterm_state_set_bold_highbright(vterm_obtain_state(terminal_), 0);
    screen_ = vterm_obtain_screen(terminal_);
    vterm_screen_reset(screen_, 1);
  }
  ~TestingTerminal() { vterm_free(terminal_); }
  TestingTerminal(const TestingTerminal&) = delete;
  TestingTerminal& operator=(const TestingTerminal&) = delete;

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Feeds UTF-8 text and escape sequences as they are.
  void write(const std::string& text) { vterm_input_write(terminal_, text.data(), text.size()); }
  // Feeds code page 437 bytes, as a PC terminal would read them.
  void write_cp437(const std::string& bytes) { write(testing_cp437_to_utf8(bytes)); }

  // Fills every cell with |marker| in the default colours and puts the
  // cursor home, so that cells nothing writes afterwards can be told apart.
  void fill(char marker) {
    write("\033[0m");
    for (int row = 1; row <= rows_; row++) {
      write("\033[" + std::to_string(row) + ";1H" + std::string(columns_, marker));
    }
    write("\033[H");
  }

  // The cell at |row| and |column|, both counted from 1.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

 private:
  int rows_;
  int columns_;
  VTerm* terminal_;
  VTermScreen* screen_;
};

#endif  // KELDARAN_BULLETINS_TESTING_VTERM_H_
