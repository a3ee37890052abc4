#include "picture/rip_scene.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "config/config_check.h"
#include "picture/font_8x8.h"
#include "platform/format_text.h"

// The pixels hold indices into this table, so its order matters. Entry 6 is brown: its green is
// 0x55, where the pattern of its neighbours would give 0xAA.
const EgaColour EGA_PALETTE[EGA_COLOUR_COUNT] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

constexpr int GLYPH_SIZE = 8;
// The text screen of the 8 x 8 font: 80 columns, 43 rows.
constexpr int TEXT_COLUMNS = SCREEN_WIDTH / GLYPH_SIZE;
// 350 / 8 is 43 with 6 left over, so text cells never reach the lowest 6 pixel rows.
constexpr int TEXT_ROWS = SCREEN_HEIGHT / GLYPH_SIZE;
// The byte that ends a page of the bulletin.
constexpr char PAGE_BREAK = '\x10';
constexpr int TEXT_COLOUR = 7;

// Button style flags (a bit each).
constexpr int FLAG_CLIPBOARD = 1;
constexpr int FLAG_CHISEL = 8;
constexpr int FLAG_RECESSED = 16;
constexpr int FLAG_DROP_SHADOW = 32;
constexpr int FLAG_ICON = 128;
constexpr int FLAG_BEVEL = 512;
constexpr int FLAG_MOUSE = 1024;
constexpr int FLAG_UNDERLINE_HOT_KEY = 2048;
constexpr int FLAG_HOT_ICONS = 4096;
constexpr int FLAG_ADJUST_CENTRING = 8192;
// Of the second flags: the first hot key of the label drawn in the
// underline colour.
constexpr int FLAG2_HIGHLIGHT_HOT_KEY = 2;
// The hot key that stands for any key, and so for no character of a label.
constexpr int HOT_KEY_ANY = 255;
// The effects on the look of a button that these pictures do not draw.
constexpr int UNDRAWN_FLAGS =
    FLAG_CHISEL | FLAG_RECESSED | FLAG_UNDERLINE_HOT_KEY | FLAG_HOT_ICONS | FLAG_ADJUST_CENTRING;

// The numbers of one |1B command, in the order button_style reads them. The colours are below
// EGA_COLOUR_COUNT once a style has been accepted.
struct ButtonStyle {
  int width, height, orientation, flags, bevel_size, label_colour, shadow_colour, bright_colour,
      dark_colour, surface_colour, group, flags2, underline_colour, corner_colour;
};

// A command's arguments as fixed-width base-36 numbers, read from the
// front.
class MegaNums {
 public:
  explicit MegaNums(const std::string& args) : args_(args) {}

  // The next |digits|-digit number, or -1 when the arguments end first or
  // hold a byte that is no digit; after that every call gives -1. Six
  // digits can hold more than an int: such a number reads as INT_MAX.
  int next(int digits) {
    // A number must be there in full: asking for 4 digits when 2 are left fails and gives nothing
    // of the 2.
    if (failed_ || at_ + digits > args_.size()) {
      failed_ = true;
      return -1;
    }
    // Six digits reach 36^6 - 1 = 2,176,782,335, just over a 32-bit int's 2,147,483,647.
    int64_t value = 0;
    for (int i = 0; i < digits; i++) {
      char c = args_[at_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
      if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
      if (digit < 0) {
        failed_ = true;
        return -1;
      }
      // "6O" gives 6, then 6 * 36 + 24 = 240.
      value = value * 36 + digit;
    }
    return static_cast<int>(std::min<int64_t>(value, INT_MAX));
  }
  bool failed() const { return failed_; }
  // What follows the numbers read so far.
  std::string rest() const { return args_.substr(std::min(at_, args_.size())); }

 private:
  // A reference, not a copy: the string must outlive the reader, as args does in run_command.
  const std::string& args_;
  size_t at_ = 0;
  bool failed_ = false;
};

class Terminal {
 public:
  Terminal(const PageSink& on_page, std::vector<SceneReport>* reports, size_t last_drawn_page)
      : on_page_(on_page), reports_(reports), last_drawn_page_(last_drawn_page) {}

  // Takes the next |size| bytes of the file, as they come: a line may end
  // in a later block. False once the page sink has stopped the drawing.
  bool feed(const char* data, size_t size) {
    for (size_t i = 0; i < size && !stopped_; i++) take_byte(static_cast<unsigned char>(data[i]));
    return !stopped_;
  }

  // After the last block: ends the line and the page under way. False when
  // the page sink stopped the drawing.
  bool finish() {
    if (in_line_ && line_kind_ == LineKind::COMMAND && !stopped_) end_command_line();
    if (!stopped_) end_page();
    if (reports_left_out_ > 0) {
      reports_->push_back(
          {line_, format_text("and %zu more things the pictures leave out", reports_left_out_)});
    }
    return !stopped_;
  }

  size_t pages_ended() const { return pages_ended_; }

 private:
  enum class LineKind { TEXT, COMMAND };
  // Where text outside the command lines is in an ANSI escape sequence,
  // which is skipped: ESC and one byte, or ESC "[", parameters, a final
  // byte from "@" to "~". A sequence ends with its line.
  enum class Escape { NONE, AFTER_ESC, IN_SEQUENCE };

  // A line of the file is its bytes up to a line feed, without a CR before
  // it; one that starts with "!" is a command line, which goes on on the
  // next line when it ends in an unescaped backslash. Text is drawn byte by
  // byte as it comes; a command line is gathered, up to COMMAND_LINE_MAX,
  // and run when it ends.
  void take_byte(unsigned char c) {
    if (continued_) {
      // The line after a backslash at the end joins the command line.
      continued_ = false;
      if (!command_too_long_ && drawing_) command_text_.pop_back();
      ++line_;
      odd_backslashes_ = false;
      cr_last_ = false;
    } else if (!in_line_) {
      in_line_ = true;
      ++line_;
      line_kind_ = c == '!' ? LineKind::COMMAND : LineKind::TEXT;
      command_text_.clear();
      command_too_long_ = false;
      command_first_line_ = line_;
      odd_backslashes_ = false;
      cr_last_ = false;
      escape_ = Escape::NONE;
    }
    if (line_kind_ == LineKind::TEXT) {
      text_byte(c);
      return;
    }
    if (c == '\n') {
      if (odd_backslashes_) {
        // Whether the line goes on is known when a byte follows; at the
        // end of the file the backslash stays.
        if (cr_last_ && !command_too_long_ && drawing_) command_text_.pop_back();
        continued_ = true;
        return;
      }
      end_command_line();
      return;
    }
    // Tracks whether the line so far ends in an odd run of backslashes, a
    // CR after it aside (that CR goes when a line feed follows).
    if (c == '\\') {
      odd_backslashes_ = cr_last_ ? true : !odd_backslashes_;
      cr_last_ = false;
    } else if (c == '\r') {
      if (cr_last_) odd_backslashes_ = false;
      cr_last_ = true;
    } else {
      odd_backslashes_ = false;
      cr_last_ = false;
    }
    if (!drawing_ || command_too_long_) return;
    if (command_text_.size() >= COMMAND_LINE_MAX) {
      // Bounded, so that a file of one endless line takes no more memory.
      report(command_first_line_,
             format_text("a command line longer than %zu bytes is left out", COMMAND_LINE_MAX));
      command_too_long_ = true;
      command_text_.clear();
      return;
    }
    command_text_ += static_cast<char>(c);
  }

  void end_command_line() {
    in_line_ = false;
    continued_ = false;
    if (!drawing_ || command_too_long_) return;
    if (!command_text_.empty() && command_text_.back() == '\r') command_text_.pop_back();
    run_command_line(command_text_, command_first_line_);
    command_text_.clear();
  }

  // A byte of text outside the command lines, drawn at the text cursor as
  // the terminal's text window shows it.
  void text_byte(unsigned char c) {
    if (c == '\n') {
      in_line_ = false;
      if (drawing_) new_line();
      return;
    }
    if (escape_ == Escape::AFTER_ESC) {
      escape_ = c == '[' ? Escape::IN_SEQUENCE : Escape::NONE;
      return;
    }
    if (escape_ == Escape::IN_SEQUENCE) {
      if (c >= '@' && c <= '~') escape_ = Escape::NONE;
      return;
    }
    if (c == static_cast<unsigned char>(PAGE_BREAK)) {
      end_page();
    } else if (c == 0x1B) {
      if (drawing_) {
        report(line_, "an ANSI escape sequence in text outside the command lines is not drawn");
      }
      escape_ = Escape::AFTER_ESC;
    } else if (!drawing_) {
      return;
    } else if (c == '\r') {
      cursor_column_ = window_.x0;
    } else if (c >= 0x20) {
      put_character(c);
    }
    // Other control bytes (bell, backspace, ...) draw nothing.
  }

  // Keeps the first SCENE_REPORTS_MAX reports and only counts the rest, so a file full of unknown
  // commands cannot grow the list without limit.
  void report(int line, const std::string& what) {
    if (reports_->size() < SCENE_REPORTS_MAX) {
      reports_->push_back({line, what});
    } else {
      reports_left_out_++;
    }
  }

  // Pages after the last one drawn are only counted: what is on them is
  // neither drawn nor reported.
  void end_page() {
    pages_ended_++;
    if (!drawing_) return;
    if (!on_page_(screen_)) stopped_ = true;
    if (pages_ended_ >= last_drawn_page_) drawing_ = false;
  }

  // --- Command lines ---------------------------------------------------------

  // Cuts "!|c0B|L0U0W0U6O" into its commands; "\\", "\|" and "\!" stand
  // for the character after the backslash.
  void run_command_line(const std::string& text, int line_number) {
    std::string command;
    bool in_command = false;
    // Starts after the "!". Anything before the first bar is gathered too, but that bar clears it,
    // and without a bar nothing is run.
    for (size_t i = 1; i < text.size(); i++) {
      char c = text[i];
      if (c == '\\' && i + 1 < text.size() &&
          (text[i + 1] == '\\' || text[i + 1] == '|' || text[i + 1] == '!')) {
        // The escaped character is added without being examined, so "\|" does not start a new
        // command.
        command += text[++i];
      } else if (c == '|') {
        if (in_command) run_command(command, line_number);
        command.clear();
        in_command = true;
      } else {
        command += c;
      }
    }
    // A bar runs the command before it; the last command has no bar after it and is run here.
    if (in_command) run_command(command, line_number);
  }

  void run_command(const std::string& command, int line_number) {
    // Two bars in a row, or a bar at the end of the line, make an empty command.
    if (command.empty()) return;
    // A command's name is its level digits, if any, and one more byte.
    size_t name_length = 0;
    // "c0B" has the name "c" and the arguments "0B"; "1B" has the level digit 1 in its name. A "0"
    // is no level digit.
    while (name_length < command.size() && command[name_length] >= '1' &&
           command[name_length] <= '9') {
      name_length++;
    }
    // The limit matters for a command of digits alone: all of "12" is then its name.
    name_length = std::min(name_length + 1, command.size());
    std::string name = command.substr(0, name_length);
    std::string args = command.substr(name_length);
    MegaNums numbers(args);
    // Kept for malformed and left_out, whose reports quote the command and its line.
    line_of_command_ = line_number;
    command_ = command;

    // The commands drawn, by name: level digits, then a letter.
    struct Command {
      const char* name;
      void (Terminal::*draw)(MegaNums& numbers);  // null: nothing to draw
    };
    // Names match exactly, so "w" and "W" are different commands. An entry with nullptr is known
    // and passed over in silence; a name that is absent is reported.
    static constexpr Command COMMANDS[] = {
        {"*", &Terminal::reset_windows},
        {"w", &Terminal::text_window},
        {"W", &Terminal::write_mode},
        {"=", &Terminal::line_style},
        {"S", &Terminal::fill_style},
        {"B", &Terminal::bar},
        {"c", &Terminal::colour},
        {"L", &Terminal::draw_line},
        {"Y", &Terminal::font_style},
        {"1K", nullptr},  // mouse fields
        {"1B", &Terminal::button_style},
        {"1U", &Terminal::button},
        {"#", nullptr},  // the end of the scene
    };
    for (const Command& known : COMMANDS) {
      if (name == known.name) {
        if (known.draw != nullptr) (this->*known.draw)(numbers);
        return;
      }
    }
    report(line_number,
           "command |" + visible_text(name.c_str()) + " is not one these pictures draw; left out");
  }

  // Reports a command whose numbers could not be read, or that holds one
  // out of range; true when it has.
  bool malformed(const MegaNums& numbers, bool in_range = true) {
    // The methods read all their numbers first and ask here once, before they change any state, so
    // a malformed command leaves the terminal as it was.
    if (!numbers.failed() && in_range) return false;
    report(line_of_command_, "command " + quoted_value(("|" + command_).c_str()) +
                                 (numbers.failed() ? " has too few or bad base-36 digits"
                                                   : " has a number out of range") +
                                 "; left out");
    return true;
  }

  void left_out(const std::string& why) {
    report(line_of_command_, "command " + quoted_value(("|" + command_).c_str()) + ": " + why);
  }

  // Resets the pixels, the text window and its cursor only. Colours, fill, line mode and button
  // style keep their values.
  void reset_windows(MegaNums&) {
    std::fill(screen_.pixels.begin(), screen_.pixels.end(), 0);
    window_ = {0, 0, TEXT_COLUMNS - 1, TEXT_ROWS - 1};
    wrap_ = true;
    cursor_column_ = 0;
    cursor_row_ = 0;
  }

  void text_window(MegaNums& numbers) {
    int x0 = numbers.next(2), y0 = numbers.next(2), x1 = numbers.next(2), y1 = numbers.next(2);
    int wrap = numbers.next(1), size = numbers.next(1);
    // The corners are cells and belong to the window, so the largest are column 79 and row 42.
    if (malformed(numbers, x0 <= x1 && y0 <= y1 && x1 < TEXT_COLUMNS && y1 < TEXT_ROWS)) return;
    // Another size leaves the whole command out: the old window and cursor stay in use.
    if (size != 0) {
      left_out(format_text("text window font size %d is not drawn, only size 0 (8 x 8)", size));
      return;
    }
    window_ = {x0, y0, x1, y1};
    wrap_ = wrap != 0;
    cursor_column_ = x0;
    cursor_row_ = y0;
  }

  void write_mode(MegaNums& numbers) {
    int mode = numbers.next(2);
    if (malformed(numbers)) return;
    // An unknown mode falls back to copy mode, even if XOR mode was on before.
    if (mode > 1) {
      left_out(format_text("write mode %d is not drawn; lines stay in copy mode", mode));
      mode = 0;
    }
    xor_lines_ = mode == 1;
  }

  void line_style(MegaNums& numbers) {
    int style = numbers.next(2);
    // Read only to reach the thickness behind it.
    numbers.next(4);
    int thickness = numbers.next(2);
    if (malformed(numbers)) return;
    if (style != 0 || thickness != 1) {
      left_out(
          format_text("line style %d, thickness %d, is not drawn; lines stay solid and "
                      "one pixel thick",
                      style, thickness));
    }
  }

  void fill_style(MegaNums& numbers) {
    int pattern = numbers.next(2), colour = numbers.next(2);
    // The colour becomes a pixel value, which the encoders look up in the 16-entry palette; "0G",
    // 16, is the first one refused.
    if (malformed(numbers, colour < EGA_COLOUR_COUNT)) return;
    // Pattern 0 fills with the background colour, 1 with the colour given.
    fill_drawable_ = pattern <= 1;
    fill_colour_ = pattern == 0 ? 0 : colour;
    if (!fill_drawable_) {
      left_out(
          format_text("fill pattern %d is not drawn; bars filled with it are left out", pattern));
    }
  }

  void bar(MegaNums& numbers) {
    int x0 = numbers.next(2), y0 = numbers.next(2), x1 = numbers.next(2), y1 = numbers.next(2);
    if (malformed(numbers)) return;
    // The command that set the pattern was reported already; each bar lost to it gets a report of
    // its own.
    if (!fill_drawable_) {
      left_out("its fill pattern is not drawn");
      return;
    }
    fill(x0, y0, x1, y1, fill_colour_);
  }

  void colour(MegaNums& numbers) {
    int colour = numbers.next(2);
    if (malformed(numbers, colour < EGA_COLOUR_COUNT)) return;
    draw_colour_ = colour;
  }

  void draw_line(MegaNums& numbers) {
    int x0 = numbers.next(2), y0 = numbers.next(2), x1 = numbers.next(2), y1 = numbers.next(2);
    if (malformed(numbers)) return;
    // Bresenham's line, both ends included.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
    // dy is negative or zero here, so error balances the two axes. From (0,0) to (4,2) it starts
    // at 4 - 2 = 2, and the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
    int error = dx + dy;
    for (;;) {
      if (xor_lines_) {
        // Two digits reach "ZZ", 1295, so a line can leave the screen. plot clips by itself, but
        // the old pixel must not be read out there. Drawing the same line twice in this mode
        // restores the pixels.
        if (on_screen(x0, y0)) plot(x0, y0, screen_.at(x0, y0) ^ draw_colour_);
      } else {
        plot(x0, y0, draw_colour_);
      }
      if (x0 == x1 && y0 == y1) break;
      // Taken once, before error changes, so that both tests judge the same point and one step can
      // move along both axes.
      int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x0 += step_x;
      }
      if (twice <= dx) {
        error += dx;
        y0 += step_y;
      }
    }
  }

  void font_style(MegaNums& numbers) {
    int font = numbers.next(2), direction = numbers.next(2), size = numbers.next(2);
    numbers.next(2);
    if (malformed(numbers)) return;
    if (font != 0 || direction != 0 || size != 1) {
      left_out(
          format_text("font %d, direction %d, size %d is not drawn; text stays in the "
                      "8 x 8 font, across, at size 1",
                      font, direction, size));
    }
  }

  void button_style(MegaNums& numbers) {
    // Filled apart from button_style_, so that a malformed command keeps the earlier style.
    ButtonStyle style;
    style.width = numbers.next(2);
    style.height = numbers.next(2);
    style.orientation = numbers.next(2);
    style.flags = numbers.next(4);
    style.bevel_size = numbers.next(2);
    style.label_colour = numbers.next(2);
    style.shadow_colour = numbers.next(2);
    style.bright_colour = numbers.next(2);
    style.dark_colour = numbers.next(2);
    style.surface_colour = numbers.next(2);
    style.group = numbers.next(2);
    style.flags2 = numbers.next(2);
    style.underline_colour = numbers.next(2);
    style.corner_colour = numbers.next(2);
    // These six digits are not used but must be there: without them the read fails and the command
    // is left out.
    numbers.next(6);
    bool colours_in_range = true;
    for (int colour :
         {style.label_colour, style.shadow_colour, style.bright_colour, style.dark_colour,
          style.surface_colour, style.underline_colour, style.corner_colour}) {
      if (colour >= EGA_COLOUR_COUNT) colours_in_range = false;
    }
    if (malformed(numbers, colours_in_range)) return;
    button_style_ = style;
    has_button_style_ = true;
  }

  // The label's text is the part of the button's text between the first
  // "<>" and the second: icon name, label, host command.
  static std::string label_of(const std::string& text) {
    // "<>OK<>yes" gives "OK"; without a second "<>" the label runs to the end of the text.
    size_t start = text.find("<>");
    if (start == std::string::npos) return "";
    start += 2;
    size_t end = text.find("<>", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  void button(MegaNums& numbers) {
    int x0 = numbers.next(2), y0 = numbers.next(2), x1 = numbers.next(2), y1 = numbers.next(2);
    int hot_key = numbers.next(2);
    numbers.next(1);  // flags
    numbers.next(1);  // reserved
    if (malformed(numbers)) return;
    if (!has_button_style_) {
      left_out("no button style has been set");
      return;
    }
    const ButtonStyle& style = button_style_;
    if (style.flags & (FLAG_ICON | FLAG_CLIPBOARD)) {
      left_out("a button made of an icon file or of the clipboard is not drawn");
      return;
    }
    // The label is centred against a corner: the lower right pixel the
    // button gives, or, for a style of fixed size, the pixel just past the
    // face (|past|), as RIP terminals centre it.
    int past = 0;
    if (style.width > 0 && style.height > 0) {
      x1 = x0 + style.width - 1;
      y1 = y0 + style.height - 1;
      past = 1;
    }
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (style.flags & UNDRAWN_FLAGS) {
      left_out(
          format_text("button style flags %d: the chisel, recess, hot-key underline, "
                      "hot icon and centring effects (%d) are not drawn",
                      style.flags, style.flags & UNDRAWN_FLAGS));
    }

    fill(x0, y0, x1, y1, style.surface_colour);
    // The bevel stands outside the face: lit from the top left, a mitre of
    // the corner colour at each corner.
    int bevel = style.flags & FLAG_BEVEL ? style.bevel_size : 0;
    for (int ring = 1; ring <= bevel; ring++) {
      fill(x0 - ring + 1, y0 - ring, x1 + ring - 1, y0 - ring, style.bright_colour);
      fill(x0 - ring, y0 - ring + 1, x0 - ring, y1 + ring - 1, style.bright_colour);
      fill(x0 - ring + 1, y1 + ring, x1 + ring - 1, y1 + ring, style.dark_colour);
      fill(x1 + ring, y0 - ring + 1, x1 + ring, y1 + ring - 1, style.dark_colour);
      plot(x0 - ring, y0 - ring, style.corner_colour);
      plot(x1 + ring, y0 - ring, style.corner_colour);
      plot(x0 - ring, y1 + ring, style.corner_colour);
      plot(x1 + ring, y1 + ring, style.corner_colour);
    }

    std::string label = label_of(numbers.rest());
    if (label.empty()) return;
    // The label's place around the button and its bevel. Its centre is
    // the middle of the span from the face's top left to the corner, rounded
    // down, and the glyphs' middle row (the fifth of eight) sits on it.
    int left = x0 - bevel, top = y0 - bevel, right = x1 + bevel, bottom = y1 + bevel;
    int text_width = GLYPH_SIZE * static_cast<int>(label.size());
    int centre_x = x0 + (x1 + past - x0) / 2 - text_width / 2;
    int centre_y = y0 + (y1 + past - y0) / 2 + 1 - GLYPH_SIZE / 2;
    int x = centre_x, y = centre_y;
    switch (style.orientation) {
      case 0:  // above
        y = top - GLYPH_SIZE;
        break;
      case 1:  // left
        x = left - text_width;
        break;
      case 2:  // centred
        break;
      case 3:  // right
        x = right + 1;
        break;
      case 4:  // below
        y = bottom + 1;
        break;
      default:
        left_out(format_text("label orientation %d is not drawn; the label is left out",
                             style.orientation));
        return;
    }
    if (style.flags & FLAG_DROP_SHADOW) draw_text(x + 1, y + 1, label, style.shadow_colour);
    draw_text(x, y, label, style.label_colour);
    // A mouse button's hot key, where the label holds it, shows the caller
    // what to type: its first occurrence is drawn again in the underline
    // colour.
    size_t hot = hot_key > 0 && hot_key < HOT_KEY_ANY ? label.find(static_cast<char>(hot_key))
                                                      : std::string::npos;
    if ((style.flags & FLAG_MOUSE) && (style.flags2 & FLAG2_HIGHLIGHT_HOT_KEY) &&
        hot != std::string::npos) {
      draw_glyph(x + GLYPH_SIZE * static_cast<int>(hot), y, static_cast<unsigned char>(label[hot]),
                 style.underline_colour);
    }
  }

  // --- Text outside the command lines ----------------------------------------

  void put_character(unsigned char c) {
    // The wrap waits for the next character, so a line that just fills the window and then ends
    // moves down one row, not two. Without wrapping, characters past the edge are dropped until
    // the cursor returns to the left.
    if (cursor_column_ > window_.x1) {
      if (!wrap_) return;
      new_line();
    }
    int x = cursor_column_ * GLYPH_SIZE, y = cursor_row_ * GLYPH_SIZE;
    // The glyph paints only its set bits, so the cell is blanked first to remove what was under
    // it.
    fill(x, y, x + GLYPH_SIZE - 1, y + GLYPH_SIZE - 1, 0);
    draw_glyph(x, y, c, TEXT_COLOUR);
    cursor_column_++;
  }

  void new_line() {
    cursor_column_ = window_.x0;
    if (cursor_row_ < window_.y1) {
      cursor_row_++;
      return;
    }
    // The window scrolls up a row.
    int left = window_.x0 * GLYPH_SIZE, right = (window_.x1 + 1) * GLYPH_SIZE - 1;
    // Goes from the top down, so each row is read from 8 rows below before it is overwritten. The
    // last text row has no source inside the window and is blanked afterwards; in a window of one
    // row only that happens.
    for (int y = window_.y0 * GLYPH_SIZE; y < window_.y1 * GLYPH_SIZE; y++) {
      for (int x = left; x <= right; x++) plot(x, y, screen_.at(x, y + GLYPH_SIZE));
    }
    fill(left, window_.y1 * GLYPH_SIZE, right, (window_.y1 + 1) * GLYPH_SIZE - 1, 0);
  }

  // --- Pixels ------------------------------------------------------------------

  static bool on_screen(int x, int y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
  }

  void plot(int x, int y, int colour) {
    // The clipping here lets lines, bevels and labels run over the edge of the screen.
    if (on_screen(x, y)) screen_.pixels[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(colour);
  }

  // Fills (x0,y0)-(x1,y1), corners included, as far as it is on the screen.
  void fill(int x0, int y0, int x1, int y1, int colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, SCREEN_WIDTH - 1);
    y1 = std::min(y1, SCREEN_HEIGHT - 1);
    // True for a rectangle wholly off the screen as well as for crossed corners; past this point
    // the width is at least 1.
    if (x0 > x1 || y0 > y1) return;
    for (int y = y0; y <= y1; y++) {
      std::fill_n(screen_.pixels.begin() + y * SCREEN_WIDTH + x0, x1 - x0 + 1,
                  static_cast<uint8_t>(colour));
    }
  }

  void draw_glyph(int x, int y, unsigned char c, int colour) {
    for (int row = 0; row < GLYPH_SIZE; row++) {
      for (int column = 0; column < GLYPH_SIZE; column++) {
        // Column 0 tests bit 7. Clear bits leave the pixel alone, so a label keeps the button's
        // face around its strokes.
        if (FONT_8X8[c][row] & (0x80 >> column)) plot(x + column, y + row, colour);
      }
    }
  }

  void draw_text(int x, int y, const std::string& text, int colour) {
    // unsigned char matters: with a signed char, bytes from 0x80 up would be negative indices into
    // the font.
    for (unsigned char c : text) {
      draw_glyph(x, y, c, colour);
      x += GLYPH_SIZE;
    }
  }

  struct TextWindow {
    int x0, y0, x1, y1;
  };

  const PageSink& on_page_;
  std::vector<SceneReport>* reports_;
  size_t last_drawn_page_;
  bool drawing_ = true;
  size_t pages_ended_ = 0;
  bool stopped_ = false;
  // The line under way.
  bool in_line_ = false;
  LineKind line_kind_ = LineKind::TEXT;
  std::string command_text_;
  bool command_too_long_ = false;
  int command_first_line_ = 0;
  bool odd_backslashes_ = false;
  bool cr_last_ = false;
  bool continued_ = false;
  Escape escape_ = Escape::NONE;
  size_t reports_left_out_ = 0;
  ScreenPicture screen_;
  int line_ = 0;
  int line_of_command_ = 0;
  std::string command_;
  // The terminal's state, as it is when it starts.
  TextWindow window_ = {0, 0, TEXT_COLUMNS - 1, TEXT_ROWS - 1};
  bool wrap_ = true;
  int cursor_column_ = 0, cursor_row_ = 0;
  int draw_colour_ = 15;
  int fill_colour_ = 15;
  bool fill_drawable_ = true;
  bool xor_lines_ = false;
  ButtonStyle button_style_ = {};
  // Tells a style that was set from the zeros above, which would otherwise draw a black button.
  bool has_button_style_ = false;
};

}  // namespace

struct RipPageDrawer::Parts {
  Parts(PageSink sink, std::vector<SceneReport>* reports, size_t last_drawn_page)
      : on_page(std::move(sink)), terminal(on_page, reports, last_drawn_page) {}
  PageSink on_page;
  Terminal terminal;
};

RipPageDrawer::RipPageDrawer(PageSink on_page, std::vector<SceneReport>* reports,
                             size_t last_drawn_page) {
  reports->clear();
  parts_ = std::make_unique<Parts>(std::move(on_page), reports, last_drawn_page);
}

RipPageDrawer::~RipPageDrawer() = default;

bool RipPageDrawer::feed(const char* data, size_t size) {
  return parts_->terminal.feed(data, size);
}

bool RipPageDrawer::finish() { return parts_->terminal.finish(); }

size_t RipPageDrawer::pages_ended() const { return parts_->terminal.pages_ended(); }

RipScene draw_rip_scene(const std::string& bytes) {
  RipScene scene;
  draw_rip_pages(
      bytes,
      [&scene](const ScreenPicture& page) {
        // Stores a copy, because the terminal goes on drawing on the same screen. Every page is
        // held at once here, unlike in draw_rip_pages.
        scene.pages.push_back(page);
        return true;
      },
      &scene.reports);
  return scene;
}

bool draw_rip_pages(const std::string& bytes, const PageSink& on_page,
                    std::vector<SceneReport>* reports) {
  RipPageDrawer drawer(on_page, reports);
  drawer.feed(bytes.data(), bytes.size());
  return drawer.finish();
}
