// Runs the built program the way a sysop does, in a pseudo-terminal of
// 80 x 25 (or with standard output on a pipe), and reads back what a
// terminal shows through libvterm.
#ifndef KELDARAN_TESTS_PTY_SCREEN_H_
#define KELDARAN_TESTS_PTY_SCREEN_H_

#include <vterm.h>

#include <string>
#include <vector>

// Everything here sits in its own namespace: other whole-program tests
// link into the same binary.
namespace pty_screen {

constexpr int PTY_COLUMNS = 80;
constexpr int PTY_ROWS = 25;

// The ANSI palette indices of the PC colours the program uses, as a
// terminal stores them: SGR 30-37 are 0-7 and SGR 90-97 are 8-15.
constexpr int PALETTE_BRIGHT_RED = 9;      // PC 12, light red
constexpr int PALETTE_BRIGHT_YELLOW = 11;  // PC 14, yellow
constexpr int PALETTE_BRIGHT_WHITE = 15;   // PC 15, white
// What foreground_index reports for the terminal's own default colour.
constexpr int PALETTE_DEFAULT = -1;

struct ScreenRun {
  std::string output;      // every byte the program wrote, as it came
  int exit_status = -1;    // the status it exited with; -1 if it did not exit
  int signal_number = 0;   // the signal that ended it, if one did
  bool timed_out = false;  // killed because it ran too long
};

// Runs |program| with |arguments| (argv[1] on) in |directory|, its standard
// input, output and error on the slave side of a fresh 80 x 25
// pseudo-terminal with the usual line settings. The program sees TERM=xterm
// and no NO_COLOR, whatever the tests run with, and then |environment|:
// "NAME=value" sets a variable, a bare "NAME" removes it. Reads until the
// program has exited and closed the terminal; after |timeout_seconds| the
// program is killed and the run is marked timed out.
ScreenRun run_in_pty(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, int timeout_seconds = 30,
                     const std::vector<std::string>& environment = {});

// As run_in_pty, but standard output is a pipe and standard error goes to
// /dev/null; standard input is /dev/null.
ScreenRun run_with_pipe(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& directory, int timeout_seconds = 30);

// The UTF-8 form of code page 437 text, for the bytes the tests expect on
// screen: printable ASCII and the box characters of the banner. Any other
// byte of the upper half becomes U+FFFD, so a test that needs one shows.
std::string pty_utf8_from_cp437(const std::string& cp437);

// An 80 x 25 terminal kept by libvterm. Columns and rows count from 1.
class PtyScreen {
 public:
  PtyScreen();
  explicit PtyScreen(const std::string& bytes) : PtyScreen() { feed(bytes); }
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Feeds bytes to the terminal as if they came from the program.
  void feed(const std::string& bytes);

  // The UTF-8 text of |length| cells from |column| of |row|; empty cells
  // read as blanks.
  std::string text(int column, int row, int length) const;
  // The whole row as UTF-8, trailing blanks removed.
  std::string row_text(int row) const;
  // The cell's foreground as a palette index, PALETTE_DEFAULT for the
  // terminal's default colour, -2 for a direct RGB colour.
  int foreground_index(int column, int row) const;
  // The cell's background as a palette index, PALETTE_DEFAULT for the
  // terminal's default colour, -2 for a direct RGB colour.
  int background_index(int column, int row) const;
  bool blink(int column, int row) const;

  int cursor_column() const;
  int cursor_row() const;
  // The pen that the next character written would get.
  int pen_foreground_index() const;
  bool pen_blink() const;

 private:
  VTermScreenCell cell(int column, int row) const;

  VTerm* terminal_;
  VTermState* state_;
  VTermScreen* screen_;
};

// The number of BEL bytes in |bytes|.
int count_bells(const std::string& bytes);

// The last select-graphic-rendition sequence ("ESC [ ... m") in |bytes|, or
// an empty string when there is none.
std::string last_sgr(const std::string& bytes);

}  // namespace pty_screen

#endif  // KELDARAN_TESTS_PTY_SCREEN_H_
