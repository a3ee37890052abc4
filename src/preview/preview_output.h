// Where the drawings of --preview and --show go: standard output, a screen
// at a time through the sysop's pager when it is a terminal too short for
// them.
#ifndef KELDARAN_PREVIEW_PREVIEW_OUTPUT_H_
#define KELDARAN_PREVIEW_PREVIEW_OUTPUT_H_

#include <memory>
#include <string>

#include "preview/picture_drawing.h"

// The drawing standard output takes now: in colour on a terminal that shows
// colours (not with NO_COLOR, nor a TERM of "dumb"), plain text in a pipe or
// a file; the terminal's width, when it says.
DrawingForm standard_output_drawing_form();

// The pager for a text wider or taller than the terminal: $PAGER when it is
// set, else "less -R" when less is installed ("less -R -S" on a terminal
// narrower than |columns_needed|, so that lines are not folded), else none
// (an empty text).
std::string pager_command(int terminal_columns, int columns_needed);

// A drawing written to standard output as it is made: on a terminal, the
// first screenful is held until it is known whether the drawing fits; once
// it has more lines than the terminal has rows, pager_command() is started
// (when there is one) and takes the rest as it comes. So only a page is
// held, however long the drawing.
//
// On a terminal narrower than 80 columns, a drawing of a caller's screen
// would have each of its rows folded onto two lines: it goes through the
// pager whatever its length (less -S there, which scrolls sideways), and
// where there is no pager it is not written at all (cannot_show()).
class DrawingOutput {
 public:
  // |drawings|: what comes holds drawings of a caller's 80-column screen,
  // not only lines of text.
  explicit DrawingOutput(bool drawings);
  ~DrawingOutput();
  DrawingOutput(const DrawingOutput&) = delete;
  DrawingOutput& operator=(const DrawingOutput&) = delete;
  // Takes the bytes of |text| and leaves it empty.
  void add(std::string* text);
  // Writes what is held and waits for the pager. False when the pager
  // could not be run (its command was not found): what it was given is
  // then lost, and pager() names it.
  bool finish();
  const std::string& pager() const { return command_; }
  // True once anything was written out.
  bool started() const { return written_; }
  // True on a terminal too narrow for the drawings, with no pager to show
  // them: nothing given is written.
  bool cannot_show() const { return where_ == Where::NOWHERE; }
  // The terminal's width, when it is one.
  int columns() const { return columns_; }

 private:
  enum class Where { HOLDING, STANDARD_OUTPUT, PAGER, NOWHERE };
  void send(const std::string& text);
  void start_pager();
  bool narrow_ = false;
  Where where_ = Where::HOLDING;
  std::string held_;
  long held_lines_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  bool written_ = false;
  std::string command_;
  struct Pager;
  std::unique_ptr<Pager> pager_;
};

#endif  // KELDARAN_PREVIEW_PREVIEW_OUTPUT_H_
