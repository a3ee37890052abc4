// What a caller's 80 x 25 ANSI terminal shows of a bulletin: its bytes are
// followed as a PC's ANSI screen follows them (code page 437 glyphs, cursor
// moves, colours, line ends, the wrap at column 80, scrolling), and the
// rows that scroll off the top are kept above the screen, as a terminal's
// scrollback keeps them.
// Only what is shown is held here: how it is drawn on the sysop's terminal
// is the business of preview/picture_drawing.h, and how it is written to a
// picture file that of text_screen_picture.h. It sits beside the RIP
// scene's model (rip_scene.h).
#ifndef KELDARAN_PICTURE_BULLETIN_PICTURE_H_
#define KELDARAN_PICTURE_BULLETIN_PICTURE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int PICTURE_COLUMNS = 80;
constexpr int PICTURE_SCREEN_ROWS = 25;

// A colour that the bulletin never set: the terminal's own.
constexpr int8_t TERMINAL_COLOUR = -1;

// The cell attributes besides the colours.
enum CellAttribute : uint8_t {
  BOLD = 1,
  UNDERLINE = 2,
  BLINK = 4,
  REVERSE = 8,
};

// One character cell: the look it was written with, as the select graphic
// rendition sequences left it.
struct PictureCell {
  unsigned char character;  // code page 437; a blank is ' '
  int8_t foreground;        // 0-7 (SGR 30-37), 8-15 (SGR 90-97) or TERMINAL_COLOUR
  int8_t background;        // 0-7 (SGR 40-47), 8-15 (SGR 100-107) or TERMINAL_COLOUR
  uint8_t attributes;       // CellAttribute bits

  bool operator==(const PictureCell&) const = default;
};

// A cell that nothing has written: a blank in the terminal's own colours.
constexpr PictureCell BLANK_CELL = {' ', TERMINAL_COLOUR, TERMINAL_COLOUR, 0};

// Takes each row as it scrolls off the top of the screen, so that a long
// bulletin can be drawn as it goes without its rows being held.
class ScrolledRowSink {
 public:
  virtual ~ScrolledRowSink() = default;
  // |PICTURE_COLUMNS| cells.
  virtual void take_row(const PictureCell* cells) = 0;
};

class BulletinPicture {
 public:
  BulletinPicture();

  // Keeps at most |rows| of the rows that scroll off (the first ones), and
  // hands every row that scrolls off to |sink| when it is not null. The
  // rows not kept still count in row_count(). By default all are kept.
  void keep_scrolled_rows(size_t rows, ScrolledRowSink* sink = nullptr);

  // Follows |size| more bytes of the bulletin. A sequence may be split
  // between two calls.
  void feed(const char* data, size_t size);

  // The rows of the picture, from the first that scrolled off the top to
  // the last row of the screen that was written and holds anything but
  // blank cells; at least 0. Rows count from 0.
  int row_count() const;
  // The rows that scrolled off the top, kept or not; the screen's rows
  // follow them.
  int scrolled_row_count() const { return static_cast<int>(scrolled_count_); }
  // |PICTURE_COLUMNS| cells: a row that scrolled off and was kept, or one
  // of the screen's (from scrolled_row_count()).
  const PictureCell* row(int index) const;

 private:
  using Row = PictureCell[PICTURE_COLUMNS];

  void put(unsigned char character);
  void line_feed();
  void reverse_line_feed();
  void escape_sequence(unsigned char final_byte);
  void control_sequence(unsigned char final_byte);
  void select_graphic_rendition();
  void erase(int row, int first_column, int last_column);
  int parameter(int index, int fallback) const;

  // The rows that scrolled off and are kept, oldest first; how many
  // scrolled off in all; how many may be kept; who takes them as they go.
  std::vector<PictureCell> scrolled_;
  size_t scrolled_count_ = 0;
  size_t scrolled_kept_max_ = SIZE_MAX;
  ScrolledRowSink* sink_ = nullptr;
  Row screen_[PICTURE_SCREEN_ROWS];
  // Whether each row of the screen was written (a character or an erase)
  // since it came in: a row that a scroll brought in and nothing wrote
  // since is no part of the picture at the bottom, as on a PC, where the
  // line feed after a bulletin's last row scrolls in a row it never uses.
  bool written_[PICTURE_SCREEN_ROWS];
  // The cursor, from 0. It never rests past the last column: a character
  // written there takes it to the next row at once, as a PC's ANSI driver
  // does.
  int row_ = 0;
  int column_ = 0;
  PictureCell pen_ = BLANK_CELL;
  int saved_row_ = 0;
  int saved_column_ = 0;

  // The sequence being read.
  enum class Reading { TEXT, ESCAPE, CONTROL_SEQUENCE, OTHER_STRING };
  Reading reading_ = Reading::TEXT;
  static constexpr int PARAMETERS_MAX = 16;
  int parameters_[PARAMETERS_MAX];
  int parameter_count_ = 0;
  bool private_sequence_ = false;
  bool intermediate_ = false;
};

#endif  // KELDARAN_PICTURE_BULLETIN_PICTURE_H_
