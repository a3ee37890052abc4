/*
 * Turns a bulletin's bytes into screen cells with a small state machine that takes one byte at a
 * time. feed() sends text to put() and collects sequences until their final byte, which
 * escape_sequence() or control_sequence() then acts on. All of them share the cursor, the pen and
 * the screen array, and the reading state outlives a call, so input may be cut anywhere. Rows
 * leave the screen through line_feed(), which hands them to the sink and the scrollback before
 * overwriting them. row_count() and row() then number the scrolled rows and the screen rows as one
 * run.
 */
#include "picture/bulletin_picture.h"

#include <algorithm>
#include <cstring>

// The screen arrays have no initialisers in the class, so they are filled here. parameters_ can
// stay unset, because ESC [ sets its first slot and parameter_count_ bounds every read.
BulletinPicture::BulletinPicture() {
  for (auto& row : screen_) std::fill(std::begin(row), std::end(row), BLANK_CELL);
  std::fill(std::begin(written_), std::end(written_), false);
}

void BulletinPicture::feed(const char* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    unsigned char byte = static_cast<unsigned char>(data[i]);
    if (reading_ == Reading::OTHER_STRING) {
      // An operating system command or a device control string: its text
      // is no part of the screen. BEL or ESC \ ends it.
      if (byte == '\a') reading_ = Reading::TEXT;
      // The ESC may open a new sequence or be half of ESC \, whose backslash escape_sequence()
      // ignores. intermediate_ needs no clearing here, since a string is entered only when it is
      // false.
      if (byte == 0x1B) reading_ = Reading::ESCAPE;
      continue;
    }
    // Control bytes act even inside a sequence, as on a terminal.
    switch (byte) {
      case 0x1B:
        // An ESC inside an unfinished sequence drops that sequence and starts afresh.
        reading_ = Reading::ESCAPE;
        intermediate_ = false;
        continue;
      case '\r':
        column_ = 0;
        continue;
      case '\n':
      case '\v':
      case '\f':
        line_feed();
        continue;
      case '\b':
        if (column_ > 0) column_--;
        continue;
      case '\t':
        // From column 1 the stop is (0 + 1) * 8 = 8; from column 75 it would be 80, so it is held
        // at 79.
        column_ = std::min(PICTURE_COLUMNS - 1, (column_ / 8 + 1) * 8);
        continue;
      default:
        break;
    }
    // The bell and the other control bytes show nothing.
    if (byte < 0x20 || byte == 0x7F) continue;
    switch (reading_) {
      case Reading::TEXT:
        put(byte);
        break;
      case Reading::ESCAPE:
        if (byte >= 0x20 && byte <= 0x2F) {
          // ESC ( B and its kind: the final byte still follows.
          intermediate_ = true;
        } else {
          escape_sequence(byte);
        }
        break;
      case Reading::CONTROL_SEQUENCE:
        if (byte >= '0' && byte <= '9') {
          int& value = parameters_[parameter_count_ - 1];
          // A parameter starts at -1, meaning not given, so "12" goes from -1 to 1 to 12. The cap
          // of 9999 is applied at each digit, which keeps a long run of digits from overflowing
          // the int.
          value = std::min(9999, (value < 0 ? 0 : value * 10) + (byte - '0'));
        } else if (byte == ';' || byte == ':') {
          // The new parameter starts as not given, so in "5;" the second one still takes its
          // fallback.
          if (parameter_count_ < PARAMETERS_MAX) parameters_[parameter_count_++] = -1;
        } else if (byte >= 0x3C && byte <= 0x3F) {
          // The sequence is still read to its final byte, so that none of it shows as text, but it
          // is then not acted on.
          private_sequence_ = true;
        } else if (byte >= 0x20 && byte <= 0x2F) {
          intermediate_ = true;
        } else {
          reading_ = Reading::TEXT;
          if (byte >= 0x40 && byte <= 0x7E && !private_sequence_ && !intermediate_) {
            control_sequence(byte);
          }
        }
        break;
      case Reading::OTHER_STRING:
        break;
    }
  }
}

void BulletinPicture::put(unsigned char character) {
  screen_[row_][column_] = pen_;
  screen_[row_][column_].character = character;
  // Marked before the cursor moves on, while row_ still names the row that was written.
  written_[row_] = true;
  // As on a PC: the character in the last column takes the cursor to the
  // start of the next row at once, scrolling when it was the last row.
  if (column_ < PICTURE_COLUMNS - 1) {
    column_++;
  } else {
    column_ = 0;
    line_feed();
  }
}

void BulletinPicture::line_feed() {
  if (row_ < PICTURE_SCREEN_ROWS - 1) {
    row_++;
    return;
  }
  // The top row scrolls off and is kept; the new bottom row is blank in
  // the pen's colours, and not yet written.
  if (sink_ != nullptr) sink_->take_row(screen_[0]);
  if (scrolled_count_ < scrolled_kept_max_) {
    scrolled_.insert(scrolled_.end(), std::begin(screen_[0]), std::end(screen_[0]));
  }
  scrolled_count_++;
  // Source and destination overlap by 23 rows, hence memmove.
  memmove(screen_[0], screen_[1], sizeof screen_ - sizeof screen_[0]);
  std::copy(std::begin(written_) + 1, std::end(written_), std::begin(written_));
  erase(PICTURE_SCREEN_ROWS - 1, 0, PICTURE_COLUMNS - 1);
  // erase() has just marked the row as written, so the mark is cleared after it, not before.
  written_[PICTURE_SCREEN_ROWS - 1] = false;
}

void BulletinPicture::reverse_line_feed() {
  if (row_ > 0) {
    row_--;
    return;
  }
  memmove(screen_[1], screen_[0], sizeof screen_ - sizeof screen_[0]);
  // The marks shift towards the end over themselves, so they are copied from the back. The bottom
  // row is dropped without going to the sink or the scrollback.
  std::copy_backward(std::begin(written_), std::end(written_) - 1, std::end(written_));
  erase(0, 0, PICTURE_COLUMNS - 1);
  written_[0] = false;
}

void BulletinPicture::escape_sequence(unsigned char final_byte) {
  // Text is the default next state; only the cases that open a longer sequence override it.
  reading_ = Reading::TEXT;
  if (intermediate_) return;
  switch (final_byte) {
    case '[':
      reading_ = Reading::CONTROL_SEQUENCE;
      parameters_[0] = -1;
      parameter_count_ = 1;
      private_sequence_ = false;
      intermediate_ = false;
      break;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      reading_ = Reading::OTHER_STRING;
      break;
    case 'D':
      line_feed();
      break;
    case 'E':
      column_ = 0;
      line_feed();
      break;
    case 'M':
      reverse_line_feed();
      break;
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case '8':
      row_ = saved_row_;
      column_ = saved_column_;
      break;
    case 'c':
      // The pen is reset first because erase() paints in its colours.
      pen_ = BLANK_CELL;
      for (int row = 0; row < PICTURE_SCREEN_ROWS; row++) erase(row, 0, PICTURE_COLUMNS - 1);
      row_ = column_ = 0;
      break;
    default:
      break;
  }
}

int BulletinPicture::parameter(int index, int fallback) const {
  if (index >= parameter_count_ || parameters_[index] < 0) return fallback;
  return parameters_[index];
}

void BulletinPicture::control_sequence(unsigned char final_byte) {
  // A count of 0 moves as far as 1 does.
  int count = std::max(1, parameter(0, 1));
  switch (final_byte) {
    case 'A':
      // Cursor moves stop at the edges and do not scroll, unlike line_feed().
      row_ = std::max(0, row_ - count);
      break;
    case 'B':
    case 'e':
      row_ = std::min(PICTURE_SCREEN_ROWS - 1, row_ + count);
      break;
    case 'C':
    case 'a':
      column_ = std::min(PICTURE_COLUMNS - 1, column_ + count);
      break;
    case 'D':
      column_ = std::max(0, column_ - count);
      break;
    case 'E':
      row_ = std::min(PICTURE_SCREEN_ROWS - 1, row_ + count);
      column_ = 0;
      break;
    case 'F':
      row_ = std::max(0, row_ - count);
      column_ = 0;
      break;
    case 'G':
    case '`':
      column_ = std::min(PICTURE_COLUMNS, count) - 1;
      break;
    case 'd':
      row_ = std::min(PICTURE_SCREEN_ROWS, count) - 1;
      break;
    case 'H':
    case 'f':
      // Positions count from 1 and the cursor from 0: ESC [ 2 ; 5 H gives row 1, column 4. A 0 is
      // taken as 1.
      row_ = std::min(PICTURE_SCREEN_ROWS, std::max(1, parameter(0, 1))) - 1;
      column_ = std::min(PICTURE_COLUMNS, std::max(1, parameter(1, 1))) - 1;
      break;
    case 'J': {
      int mode = parameter(0, 0);
      if (mode == 0) {
        erase(row_, column_, PICTURE_COLUMNS - 1);
        for (int row = row_ + 1; row < PICTURE_SCREEN_ROWS; row++) {
          erase(row, 0, PICTURE_COLUMNS - 1);
        }
      } else if (mode == 1) {
        for (int row = 0; row < row_; row++) erase(row, 0, PICTURE_COLUMNS - 1);
        erase(row_, 0, column_);
      } else if (mode == 2) {
        for (int row = 0; row < PICTURE_SCREEN_ROWS; row++) erase(row, 0, PICTURE_COLUMNS - 1);
        // A caller's ANSI terminal, as the PC's own ANSI driver, also puts
        // the cursor home; bulletins are drawn on that promise.
        row_ = column_ = 0;
      }
      break;
    }
    case 'K': {
      int mode = parameter(0, 0);
      if (mode == 0) erase(row_, column_, PICTURE_COLUMNS - 1);
      if (mode == 1) erase(row_, 0, column_);
      if (mode == 2) erase(row_, 0, PICTURE_COLUMNS - 1);
      break;
    }
    case 'X':
      // The cell under the cursor counts as the first: 3 from column 10 clears columns 10 to 12.
      erase(row_, column_, std::min(PICTURE_COLUMNS - 1, column_ + count - 1));
      break;
    case 'm':
      select_graphic_rendition();
      break;
    case 's':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':
      row_ = saved_row_;
      column_ = saved_column_;
      break;
    default:
      // Whatever else a bulletin asks for draws nothing on an ANSI screen.
      break;
  }
}

void BulletinPicture::select_graphic_rendition() {
  // There is at least one parameter, so a bare ESC [ m reads as code 0 and resets the pen.
  for (int i = 0; i < parameter_count_; i++) {
    int code = parameter(i, 0);
    if (code == 0) {
      pen_ = BLANK_CELL;
    } else if (code == 1) {
      pen_.attributes |= BOLD;
    } else if (code == 22) {
      pen_.attributes &= ~BOLD;
    } else if (code == 4) {
      pen_.attributes |= UNDERLINE;
    } else if (code == 24) {
      pen_.attributes &= ~UNDERLINE;
    } else if (code == 5 || code == 6) {
      pen_.attributes |= BLINK;
    } else if (code == 25) {
      pen_.attributes &= ~BLINK;
    } else if (code == 7) {
      pen_.attributes |= REVERSE;
    } else if (code == 27) {
      pen_.attributes &= ~REVERSE;
    } else if (code >= 30 && code <= 37) {
      pen_.foreground = static_cast<int8_t>(code - 30);
    } else if (code == 39) {
      pen_.foreground = TERMINAL_COLOUR;
    } else if (code >= 40 && code <= 47) {
      pen_.background = static_cast<int8_t>(code - 40);
    } else if (code == 49) {
      pen_.background = TERMINAL_COLOUR;
    } else if (code >= 90 && code <= 97) {
      pen_.foreground = static_cast<int8_t>(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
      pen_.background = static_cast<int8_t>(code - 100 + 8);
    } else if (code == 38 || code == 48) {
      // A colour beyond the PC's sixteen: its numbers are skipped, and the
      // colour stays as it was.
      int mode = parameter(i + 1, 0);
      // The loop's own step adds one more. In 38;5;200;1 the index moves from 38 to 200, and the
      // loop goes on at 1, which sets bold.
      i += mode == 5 ? 2 : mode == 2 ? 4 : 1;
    }
  }
}

void BulletinPicture::erase(int row, int first_column, int last_column) {
  // Erased cells take the pen's colours, not its other attributes.
  PictureCell blank = {' ', pen_.foreground, pen_.background, 0};
  for (int column = first_column; column <= last_column; column++) screen_[row][column] = blank;
  written_[row] = true;
}

int BulletinPicture::row_count() const {
  int screen_rows = PICTURE_SCREEN_ROWS;
  // Walks up from the bottom past rows that are unwritten or wholly blank. After 60 lines that
  // each end in a line feed, 36 rows have scrolled off and the bottom row is unwritten, so the
  // count is 36 + 24 = 60.
  while (screen_rows > 0) {
    const Row& row = screen_[screen_rows - 1];
    if (written_[screen_rows - 1] &&
        !std::all_of(std::begin(row), std::end(row),
                     [](const PictureCell& cell) { return cell == BLANK_CELL; })) {
      break;
    }
    screen_rows--;
  }
  return static_cast<int>(scrolled_count_) + screen_rows;
}

const PictureCell* BulletinPicture::row(int index) const {
  int scrolled_rows = static_cast<int>(scrolled_count_);
  // Kept rows lie end to end, so row 10 starts at cell 800. A scrolled row's index must be below
  // the number kept. The pointer is into the picture's own storage, which a later feed() may move
  // or overwrite.
  if (index < scrolled_rows) return scrolled_.data() + static_cast<size_t>(index) * PICTURE_COLUMNS;
  return screen_[index - scrolled_rows];
}

void BulletinPicture::keep_scrolled_rows(size_t rows, ScrolledRowSink* sink) {
  // Call this before feeding. row() finds a kept row by its position, so the kept rows must be an
  // unbroken run from the first, and raising the limit after a row was dropped would leave a gap.
  scrolled_kept_max_ = rows;
  sink_ = sink;
}
