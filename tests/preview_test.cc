// --preview, --show and --list as the sysop meets them: the preview on a
// pseudo-terminal of another width than a caller's, held cell by cell
// against the bulletin a run writes as an 80-column terminal shows it; and
// nothing written by any of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"
#include "testing/emulated_terminal.h"
#include "testing/program_run.h"

namespace {

using namespace run_harness;

// What a cell shows: its glyph and its colours as a PC screen has them,
// the bold attribute on one of the eight base colours being its bright
// twin.
struct Look {
  uint32_t glyph;
  int foreground, background;
  bool bold, underline, blink, reverse;
  bool operator==(const Look&) const = default;
};

Look look_of(const VTermScreenCell& cell) {
  Look look = {cell.chars[0] == 0 ? U' ' : cell.chars[0],
               EmulatedTerminal::palette_index(cell.fg),
               EmulatedTerminal::palette_index(cell.bg),
               cell.attrs.bold != 0,
               cell.attrs.underline != 0,
               cell.attrs.blink != 0,
               cell.attrs.reverse != 0};
  if (look.bold && look.foreground >= 0 && look.foreground < 8) look.foreground += 8;
  if (look.foreground >= 0) look.bold = false;
  return look;
}

const Look UNTOUCHED = {U' ', PALETTE_DEFAULT, PALETTE_DEFAULT, false, false, false, false};

std::string describe(const Look& look) {
  std::string text;
  append_utf8(look.glyph, &text);
  return "'" + text + "' fg " + std::to_string(look.foreground) + " bg " +
         std::to_string(look.background) + (look.bold ? " bold" : "") +
         (look.underline ? " underline" : "") + (look.blink ? " blink" : "") +
         (look.reverse ? " reverse" : "");
}

// Every row an 80 x 25 terminal shows of |bulletin| (code page 437), the
// rows that scrolled off the top first, without the untouched rows at the
// bottom.
std::vector<std::vector<Look>> caller_rows(const std::string& bulletin) {
  EmulatedTerminal terminal(25, 80);
  terminal.keep_scrolled_rows();
  terminal.write_cp437(bulletin);
  std::vector<std::vector<Look>> rows;
  for (int row = 1; row <= terminal.all_rows(); row++) {
    std::vector<Look> cells;
    for (int column = 1; column <= 80; column++) {
      cells.push_back(look_of(terminal.cell_of_all(row, column)));
    }
    rows.push_back(cells);
  }
  while (!rows.empty() && rows.back() == std::vector<Look>(80, UNTOUCHED)) rows.pop_back();
  return rows;
}

// libvterm wraps at column 80 as a VT terminal does, later than a PC: the
// line feed after a bulletin's last row (the frame's margin, ended in
// column 80) scrolls in one row more at the bottom of a full screen, which
// a PC's screen does not show. |rows| is the height a PC shows, taken from
// the DOS-wrap viewers (ansilove and pyte with an immediate wrap, run once
// on each bulletin): the rows above it are compared as libvterm has them,
// where the wrap makes no difference, and any rows below must be that
// blank row.
std::vector<std::vector<Look>> rows_a_pc_shows(std::vector<std::vector<Look>> rows,
                                               size_t pc_rows) {
  EXPECT_GE(rows.size(), pc_rows);
  EXPECT_LE(rows.size(), pc_rows + 1);
  for (size_t row = pc_rows; row < rows.size(); row++) {
    for (const Look& look : rows[row]) {
      EXPECT_TRUE(look.glyph == U' ' && !look.bold && !look.reverse) << describe(look);
    }
  }
  if (rows.size() > pc_rows) rows.resize(pc_rows);
  return rows;
}

// A preview's output as a terminal |columns| wide shows it, every row kept.
struct PreviewScreen : EmulatedTerminal {
  PreviewScreen(const std::string& output, int columns) : EmulatedTerminal(25, columns) {
    keep_scrolled_rows();
    write(output);
  }
  std::string text_of(int row) const {
    std::string text;
    for (int column = 1; column <= columns(); column++) {
      VTermScreenCell cell = cell_of_all(row, column);
      append_utf8(cell.chars[0] == 0 ? U' ' : cell.chars[0], &text);
    }
    return text;
  }
  // The first row that starts with |start|, or 0.
  int row_starting_with(const std::string& start) const {
    for (int row = 1; row <= all_rows(); row++) {
      if (text_of(row).rfind(start, 0) == 0) return row;
    }
    return 0;
  }
};

// Checks the picture under the title that starts with |title| against
// |expected|, cell by cell, on a terminal of 80 columns or more.
void expect_picture(const PreviewScreen& screen, const std::string& title,
                    const std::vector<std::vector<Look>>& expected) {
  int columns = screen.columns();
  int title_row = screen.row_starting_with(title);
  ASSERT_NE(title_row, 0) << "no title " << title;
  // A long title is folded by the terminal; the picture starts below it.
  std::string count = ", " + std::to_string(expected.size()) + " rows:";
  while (title_row < screen.all_rows() &&
         screen.text_of(title_row).find(" rows:") == std::string::npos) {
    title_row++;
  }
  EXPECT_NE(screen.text_of(title_row).find(count), std::string::npos) << screen.text_of(title_row);
  ASSERT_GE(columns, 80);
  for (size_t row = 0; row < expected.size(); row++) {
    for (int column = 1; column <= columns; column++) {
      int line = title_row + 1 + static_cast<int>(row);
      Look seen = look_of(screen.cell_of_all(line, column));
      Look wanted = column <= 80 ? expected[row][column - 1] : UNTOUCHED;
      if (!(seen == wanted)) {
        ADD_FAILURE() << title << ": screen " << row / 25 + 1 << ", row " << row % 25 + 1
                      << ", column " << column << ": " << describe(seen) << ", a caller sees "
                      << describe(wanted);
        return;
      }
    }
  }
}

RunResult preview_on_terminal(const RunDirectory& dir, const std::vector<std::string>& arguments,
                              int columns) {
  RunOptions options;
  options.arguments = arguments;
  options.pseudo_terminal = true;
  options.terminal_columns = columns;
  // The pager on a terminal too short for the preview: one that passes it
  // through, so that the terminal shows it whole.
  options.environment = {"PAGER=cat"};
  options.timeout_ms = 60000;
  return run_program(dir, options);
}

TEST(Preview, DrawsWhatACallersTerminalShowsOnAnyWidth) {
  struct Case {
    const char* what;
    std::function<void(Board*)> prepare;
    size_t pc_rows[2];  // the ANSI and the ASCII bulletin's, as ansilove shows them
  };
  const Case cases[] = {
      {"the example board",
       [](Board* board) {
         ASSERT_TRUE(make_example_board(board->dir, example_config()));
         board->config.ansi_path = "out/DONORS.ANS";
         board->config.ascii_path = "out/DONORS.ASC";
       },
       {22, 19}},
      {"no donator, an empty user file forced",
       [](Board* board) {
         board->write("");
         board->options.arguments = {"--force", "KELDARAN.CFG"};
       },
       {14, 11}},
      {"one donator", [](Board* board) { board->write(many_donators(1)); }, {15, 12}},
      {"29 donators", [](Board* board) { board->write(many_donators(29)); }, {29, 26}},
      {"1,000 donators", [](Board* board) { board->write(many_donators(1000)); }, {514, 511}},
      {"a header with escapes of its own",
       [](Board* board) {
         board->config.header_text =
             "\033[1;33mOur \033[5;41mthanks\033[0m\033[3C\033[7mto\033[27m:\033[44m\033[K";
         board->write();
       },
       {15, 12}},
      {"a title of 65 characters",
       [](Board* board) {
         board->config.title = std::string(30, 'T') + " 65 wide " + std::string(26, 'T');
         board->write();
       },
       {15, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    c.prepare(&board);
    RunResult run = board.run();
    ASSERT_TRUE(exited_with(run, 0)) << run.describe() << run.errors;
    const std::string bulletins[2] = {board.dir.read(board.config.ansi_path),
                                      board.dir.read(board.config.ascii_path)};
    const std::string titles[2] = {"The ANSI bulletin \"" + board.config.ansi_path + "\"",
                                   "The ASCII bulletin \"" + board.config.ascii_path + "\""};
    for (int columns : {132, 80}) {
      SCOPED_TRACE(std::to_string(columns) + " columns");
      // A board the run was forced to publish is previewed as forced too:
      // without it, --preview ends with status 1 as the run would.
      std::vector<std::string> arguments = {"--preview", "KELDARAN.CFG"};
      if (board.options.arguments[0] == "--force") arguments.insert(arguments.begin(), "--force");
      RunResult preview = preview_on_terminal(board.dir, arguments, columns);
      ASSERT_TRUE(exited_with(preview, 0)) << preview.describe() << preview.output;
      PreviewScreen screen(preview.output, columns);
      for (int form = 0; form < 2; form++) {
        expect_picture(screen, titles[form],
                       rows_a_pc_shows(caller_rows(bulletins[form]), c.pc_rows[form]));
      }
    }
  }
}

// Taller than the terminal, the preview goes through the sysop's pager:
// PAGER, else less -R (-S too on a terminal too narrow for 80 columns); a
// preview that fits, or one in a pipe, goes straight to standard output.
TEST(Preview, GoesThroughThePagerWhenTallerThanTheTerminal) {
  Board board;
  board.write(many_donators(100));
  board.dir.make_directory("bin");
  // A stand-in for less that tells how it was called and passes its input on.
  board.dir.write("bin/less", "#!/bin/sh\necho \"less $*\" >> ../pager.log\ncat\n", 0755);
  const std::string path = "PATH=" + board.dir.at("bin") + ":/usr/bin:/bin";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int columns;
    bool terminal;
    std::string pager_log;  // what the stand-in wrote, or "" when it was not run
  };
  const Case cases[] = {
      {"less -R without PAGER", {"--preview"}, {path, "PAGER"}, 132, true, "less -R\n"},
      {"less -R -S on a narrow terminal", {"--preview"}, {path, "PAGER"}, 60, true, "less -R -S\n"},
      // Every row would be folded on it: the pager even for a preview that
      // fits, and the sysop's own PAGER still wins.
      {"a narrow terminal gets the pager for a preview that fits",
       {"--show", "DONORS.ASC"},
       {path, "PAGER"},
       60,
       true,
       "less -R -S\n"},
      {"PAGER wins on a narrow terminal too",
       {"--show", "DONORS.ASC"},
       {path, "PAGER=less --from-pager"},
       60,
       true,
       "less --from-pager\n"},
      {"a picture's lines need no pager",
       {"--show", "--picture", "DONORS.ASC"},
       {path, "PAGER"},
       60,
       true,
       ""},
      {"PAGER wins",
       {"--preview"},
       {path, "PAGER=less --from-pager"},
       80,
       true,
       "less --from-pager\n"},
      {"a pipe gets no pager", {"--preview"}, {path, "PAGER"}, 80, false, ""},
      {"a preview that fits gets no pager",
       {"--show", "DONORS.ASC"},
       {path, "PAGER"},
       80,
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(board.dir.at("../pager.log").c_str());
    RunOptions options;
    options.arguments = c.arguments;
    options.pseudo_terminal = c.terminal;
    options.terminal_columns = c.columns;
    options.environment = c.environment;
    RunResult result = run_program(board.dir, options);
    ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
    std::string log = board.dir.read("../pager.log");
    EXPECT_EQ(log.rfind("<missing", 0) == 0 ? "" : log, c.pager_log);
    // Whichever way it went, the whole preview arrived.
    EXPECT_NE(
        result.output.find(c.arguments.size() > 1 && c.arguments[1] == "--picture"
                               ? "DONORS.ASC: DONORS.ASC.png"
                           : c.arguments[0] == "--show" ? "\"DONORS.ASC\", "
                                                        : "The ASCII bulletin \"DONORS.ASC\""),
        std::string::npos);
  }
}

// On a terminal of 60 columns nothing of the picture is folded onto it:
// the whole picture goes to the pager (less -S, which scrolls sideways;
// here a stand-in that keeps what it is given), and without a pager the
// terminal shows one line that says why there is no preview.
TEST(Preview, ANarrowTerminalGetsNoFoldedRows) {
  Board board;
  board.write(many_donators(3));
  ASSERT_TRUE(exited_with(board.run(), 0));
  board.dir.make_directory("bin");
  board.dir.make_directory("nothing");
  board.dir.write("bin/less", "#!/bin/sh\necho \"less $*\" > ../pager.log\ncat > ../paged.txt\n",
                  0755);
  struct Case {
    const char* what;
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"through the pager", "PATH=" + board.dir.at("bin") + ":/usr/bin:/bin", 0},
      // No less where it looks, and no PAGER.
      {"no pager", "PATH=" + board.dir.at("nothing"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(board.dir.at("../paged.txt").c_str());
    RunOptions options;
    options.arguments = {"--show", "DONORS.ANS"};
    options.pseudo_terminal = true;
    options.terminal_columns = 60;
    options.environment = {c.path, "PAGER"};
    RunResult show = run_program(board.dir, options);
    ASSERT_TRUE(exited_with(show, c.status)) << show.describe() << show.output;
    PreviewScreen screen(show.output, 60);
    int written = 0;
    for (int row = 1; row <= screen.all_rows(); row++) {
      if (screen.text_of(row).find_first_not_of(' ') != std::string::npos) written = row;
    }
    if (c.status == 0) {
      // Nothing went to the terminal itself; the pager had it all.
      EXPECT_EQ(written, 0) << screen.text_of(1);
      EXPECT_EQ(board.dir.read("../pager.log"), "less -R -S\n");
      // As a terminal gets it: each line end a CR LF.
      std::string paged_text;
      for (char byte : board.dir.read("../paged.txt")) {
        if (byte == '\n') paged_text += '\r';
        paged_text += byte;
      }
      PreviewScreen paged(paged_text, 80);
      expect_picture(paged, "\"DONORS.ANS\"", caller_rows(board.dir.read("DONORS.ANS")));
    } else {
      // One message, folded by the terminal onto as many rows as it takes,
      // and not a row of the picture.
      std::string shown;
      for (int row = 1; row <= written; row++) shown += screen.text_of(row);
      EXPECT_EQ(shown.rfind("keldaran: the preview needs a terminal of 80 columns and this one "
                            "has 60",
                            0),
                0u)
          << shown;
      EXPECT_EQ(std::count(show.output.begin(), show.output.end(), '\n'), 1) << show.output;
    }
  }
}

// A file that cannot be drawn is told, the others are drawn all the same,
// and the status is 1.
TEST(Preview, ShowTellsOfWhatItCannotDraw) {
  RunDirectory dir;
  dir.write("GOOD.ASC", "hello\r\n");
  RunResult show = run_built_keldaran(dir, {"--show", "MISSING.ANS", "GOOD.ASC"});
  EXPECT_TRUE(exited_with(show, 1)) << show.describe();
  EXPECT_EQ(show.output, "\"GOOD.ASC\", 1 row:\nhello\n\n");
  std::vector<std::string> lines = show.error_lines();
  ASSERT_EQ(lines.size(), 1u) << show.errors;
  EXPECT_EQ(lines[0].rfind("keldaran: cannot open \"MISSING.ANS\" (relative to ", 0), 0u)
      << lines[0];
}

TEST(Preview, ShowDrawsBulletinFilesOnDiskTheSameWay) {
  Board board;
  board.write(many_donators(40));
  ASSERT_TRUE(exited_with(board.run(), 0));
  // A bulletin of another tool: its own colours, moves and clears.
  board.dir.write("OTHER.ANS",
                  "\033[2J\033[1;1H\033[1;36mWelcome\033[0m\r\n\033[3C\xB0\xB1\xB2\033[s\r\n"
                  "\033[u\033[31m!\033[0m\r\n");
  RunResult show =
      preview_on_terminal(board.dir, {"--show", "DONORS.ANS", "OTHER.ANS", "DONORS.ASC"}, 132);
  ASSERT_TRUE(exited_with(show, 0)) << show.describe() << show.output;
  PreviewScreen screen(show.output, 132);
  expect_picture(screen, "\"DONORS.ANS\"",
                 rows_a_pc_shows(caller_rows(board.dir.read("DONORS.ANS")), 34));
  expect_picture(screen, "\"DONORS.ASC\"", caller_rows(board.dir.read("DONORS.ASC")));
  // The screen clear also took the cursor home, as on a caller's terminal:
  // the first row is the greeting, and the shades are on the second row.
  int title = screen.row_starting_with("\"OTHER.ANS\"");
  ASSERT_NE(title, 0);
  EXPECT_EQ(screen.text_of(title).rfind("\"OTHER.ANS\", 2 rows: ", 0), 0u);
  EXPECT_EQ(screen.text_of(title + 1).rfind("Welcome ", 0), 0u);
  EXPECT_EQ(screen.text_of(title + 2).rfind("   \u2591\u2592\u2593! ", 0), 0u);
}

// A PC wraps at column 80 at once: a full row and a CR LF leave an empty
// row, and a bulletin's trailer after its column-80 margin comes a row
// lower than a VT terminal puts it. The reference, tests/fixtures/
// dos_wrap.txt, is what `ans_grid.py --wrap immediate` (pyte with a DOS
// wrap) showed of dos_wrap.ans, trailing blanks removed; ansilove shows
// the same 9 rows.
TEST(Preview, ShowWrapsAtColumn80AsAPcDoes) {
  RunDirectory dir;
  dir.write("WRAP.ANS", read_source("tests/fixtures/dos_wrap.ans"));
  RunResult show = run_built_keldaran(dir, {"--show", "WRAP.ANS"});
  ASSERT_TRUE(exited_with(show, 0)) << show.describe() << show.errors;
  EXPECT_EQ(show.output,
            "\"WRAP.ANS\", 9 rows:\n" + read_source("tests/fixtures/dos_wrap.txt") + "\n");
}

// --show holds a screen and a block, not the file: a 60 MB ANSI file is
// drawn, and written as a picture, within 64 MB of address space (drawing
// it from a copy held whole took over 400 MB).
TEST(Preview, ShowOfALargeFileHoldsAScreenNotTheFile) {
  RunDirectory dir;
  std::string bytes;
  const int rows = 750000;
  bytes.reserve(static_cast<size_t>(rows) * 81);
  char line[96];
  for (int row = 0; row < rows; row++) {
    int length =
        snprintf(line, sizeof line, "\033[1;%dm%-60d\033[0;44m%13s\r\n", 31 + row % 7, row, "|");
    bytes.append(line, static_cast<size_t>(length));
  }
  ASSERT_GT(bytes.size(), 60u * 1000 * 1000);
  dir.write("LARGE.ANS", bytes);
  bytes = std::string();
  struct Case {
    std::vector<std::string> arguments;
    std::string first_line;
    std::string last_row;
    // A pipe, which cannot be read twice, is copied into a scratch file
    // first: it too costs a screen, not the file.
    bool through_a_pipe = false;
  };
  const Case cases[] = {
      {{"--show", "LARGE.ANS"}, "\"LARGE.ANS\", 750000 rows:", "749999"},
      {{"--show", "--picture", "LARGE.ANS"}, "LARGE.ANS: LARGE.ANS.png", ""},
      {{"--show", "/dev/stdin"}, "\"/dev/stdin\", 750000 rows:", "749999", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back() + (c.through_a_pipe ? " through a pipe" : ""));
    RunOptions options;
    options.arguments = c.arguments;
    if (c.through_a_pipe) options.wrapper = {"sh", "-c", "cat LARGE.ANS | exec \"$0\" \"$@\""};
    // The address sanitizer needs more address space than the limit: its
    // build still checks what is drawn.
    if (!KELDARAN_ADDRESS_SANITIZED) options.address_space_limit = 64ll << 20;
    options.output_file = dir.at("drawing.txt");
    options.timeout_ms = 120000;
    unlink(options.output_file.c_str());
    RunResult show = run_program(dir, options);
    ASSERT_TRUE(exited_with(show, 0)) << show.describe() << show.errors;
    std::string drawing = dir.read("drawing.txt");
    EXPECT_EQ(drawing.substr(0, drawing.find('\n')), c.first_line);
    if (!c.last_row.empty()) {
      // Every row came out, the last one too.
      EXPECT_EQ(std::count(drawing.begin(), drawing.end(), '\n'), rows + 2);
      size_t last = drawing.rfind('\n', drawing.size() - 3);
      EXPECT_EQ(drawing.substr(last + 1, c.last_row.size()), c.last_row);
    } else {
      EXPECT_TRUE(show.has_line_holding("the picture holds the first 2000 of its 750000 rows"))
          << show.errors;
    }
  }
}

// --preview holds a screen and a block, not the board: the bulletins of
// 200,000 donators (18 MB of ANSI) are made in scratch files with no name and
// drawn from them within 64 MB of address space, the user file read once,
// and no scratch file is left behind.
TEST(Preview, PreviewOfALargeBoardHoldsAScreenNotTheBoard) {
  Board board;
  const int donators = 200000;
  board.write_inputs(many_donators(donators));
  board.dir.make_directory("tmp");
  const std::vector<std::string> entries = board.dir.entries();
  // Two names to a row, under the 12 rows of the header and over the
  // footer's.
  const int ansi_rows = donators / 2 + 14;
  const int ascii_rows = donators / 2 + 11;
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> titles;  // each bulletin's first line
    std::vector<int> rows;            // the lines under each title
  };
  const Case cases[] = {
      {{"--preview", "KELDARAN.CFG"},
       {"The ANSI bulletin \"DONORS.ANS\" (not written), " + std::to_string(ansi_rows) + " rows:",
        "The ASCII bulletin \"DONORS.ASC\" (not written), " + std::to_string(ascii_rows) +
            " rows:"},
       {ansi_rows, ascii_rows}},
      {{"--preview", "--picture", "KELDARAN.CFG"},
       {"DONORS.ANS: DONORS.ANS.png", "DONORS.ASC: DONORS.ASC.png"},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    RunOptions options;
    options.arguments = c.arguments;
    // The address sanitizer needs more address space than the limit: its
    // build still checks what is drawn.
    if (!KELDARAN_ADDRESS_SANITIZED) options.address_space_limit = 64ll << 20;
    options.environment = {"TMPDIR=" + board.dir.at("tmp")};
    options.output_file = board.dir.at("drawing.txt");
    options.timeout_ms = 120000;
    RunResult preview = run_program(board.dir, options);
    ASSERT_TRUE(exited_with(preview, 0)) << preview.describe() << preview.errors;
    std::string drawing = board.dir.read("drawing.txt");
    unlink(options.output_file.c_str());
    std::vector<std::string> lines = split_lines(drawing);
    if (c.rows[0] == 0) {
      EXPECT_EQ(lines, c.titles);
      EXPECT_TRUE(preview.has_line_holding("the picture holds the first 2000 of its " +
                                           std::to_string(ansi_rows) + " rows"))
          << preview.errors;
      unlink(board.dir.at("DONORS.ANS.png").c_str());
      unlink(board.dir.at("DONORS.ASC.png").c_str());
    } else {
      // Each title, its rows, a blank line; the last donator on the row
      // before the footer, the footer with the count.
      ASSERT_EQ(lines.size(), static_cast<size_t>(ansi_rows + ascii_rows + 4));
      size_t at = 0;
      for (int form = 0; form < 2; form++) {
        EXPECT_EQ(lines[at], c.titles[form]);
        size_t end = at + 1 + static_cast<size_t>(c.rows[form]);
        EXPECT_EQ(lines[end], "");
        size_t footer = end - 1;
        while (footer > at && lines[footer].find("Callers Have Donated") == std::string::npos) {
          footer--;
        }
        EXPECT_NE(lines[footer].find("200000 Callers Have Donated"), std::string::npos);
        EXPECT_GT(footer + 6, end);
        bool last_named = false;
        for (size_t row = footer; row > footer - 6; row--) {
          if (lines[row].find("USER200000") != std::string::npos) last_named = true;
        }
        EXPECT_TRUE(last_named) << form;
        at = end + 1;
      }
    }
    // Nothing left in TMPDIR nor beside the bulletins.
    EXPECT_EQ(board.dir.entries(), entries);
  }
}

// What a file is on disk beyond its bytes: a change to any of these is a
// write.
struct FileFacts {
  std::string bytes;
  ino_t inode;
  timespec modified;
  bool operator==(const FileFacts& other) const {
    return bytes == other.bytes && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileFacts facts_of(const RunDirectory& dir, const std::string& name) {
  struct stat facts = {};
  stat(dir.at(name).c_str(), &facts);
  return {dir.read(name), facts.st_ino, facts.st_mtim};
}

TEST(Preview, ListAndPreviewWriteNothing) {
  Board board;
  board.write();
  std::vector<FileFacts> before;
  for (const char* bulletin : BULLETINS) before.push_back(facts_of(board.dir, bulletin));
  const std::vector<std::string> entries = board.dir.entries();
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> new_entries;  // the pictures asked for
  };
  const Case cases[] = {
      {{"--list", "KELDARAN.CFG"}, {}},
      {{"--preview", "KELDARAN.CFG"}, {}},
      {{"KELDARAN.CFG", "--preview=ansi"}, {}},
      {{"--preview=ascii"}, {}},
      {{"--show", "DONORS.ANS", "DONORS.ASC"}, {}},
      {{"--preview=rip", "KELDARAN.CFG"}, {"DONORS-page1.png"}},
      {{"--show", "--picture", "DONORS.ANS", "DONORS.ASC", "DONORS.RIP"},
       {"DONORS-page1.png", "DONORS.ANS.png", "DONORS.ASC.png"}},
      {{"--preview", "--picture", "KELDARAN.CFG"}, {"DONORS.ANS.png", "DONORS.ASC.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    RunResult result = run_built_keldaran(board.dir, c.arguments);
    EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    for (int i = 0; i < 3; i++) EXPECT_TRUE(facts_of(board.dir, BULLETINS[i]) == before[i]) << i;
    std::vector<std::string> expected = entries;
    expected.insert(expected.end(), c.new_entries.begin(), c.new_entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(board.dir.entries(), expected);
    // Not even a lock file: only a run makes one.
    EXPECT_FALSE(board.dir.exists(".keldaran.lock"));
    for (const std::string& picture : c.new_entries) unlink(board.dir.at(picture).c_str());
  }
}

// A run under way holds its lock: --list and --preview wait until it lets
// go, and take no lock of their own for longer than a look.
TEST(Preview, WaitsForARunUnderWay) {
  Board board;
  board.write();
  int held = hold_run_lock(board.dir);
  ASSERT_GE(held, 0);
  for (const char* command : {"--list", "--preview"}) {
    SCOPED_TRACE(command);
    RunOptions options;
    options.arguments = {command, "KELDARAN.CFG"};
    ProgramRun waiting(board.dir, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(waiting.finished()) << "it did not wait";
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    RunResult result = waiting.wait();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    EXPECT_NE(result.output.find("CAROLINE"), std::string::npos);
    std::vector<std::string> lines = result.error_lines();
    ASSERT_EQ(lines.size(), 2u) << result.errors;
    EXPECT_EQ(lines[0], "keldaran: KELDARAN.CFG: waiting for another run (process 31337) to end");
    EXPECT_EQ(lines[1].rfind("keldaran: KELDARAN.CFG: waited ", 0), 0u) << lines[1];
    // It let go: the lock is free again.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  }
  close(held);
  // And one that waits in vain gives up as a run does, with status 1.
  RunOptions options;
  options.arguments = {"--preview", "KELDARAN.CFG"};
  options.environment = {"KELDARAN_LOCK_WAIT=1"};
  int again = open(board.dir.at(".keldaran.lock").c_str(), O_RDWR);
  ASSERT_EQ(flock(again, LOCK_EX), 0);
  RunResult result = run_program(board.dir, options);
  close(again);
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.errors.find("gave up after waiting 1 second for another run (process 31337)"),
            std::string::npos)
      << result.errors;
}

TEST(Preview, ListShowsWhoIsListedAndWhoIsLeftOut) {
  Board board;
  board.write();
  RunResult list = run_built_keldaran(board.dir, {"--list", "KELDARAN.CFG"});
  ASSERT_TRUE(exited_with(list, 0)) << list.describe() << list.errors;
  const std::string donators =
      "Listed, in bulletin order:\n"
      "    record   donation  name\n"
      "         1          5  ANN\n"
      "         3         10  CAROLINE\n"
      "Left out by an exclusion key:\n"
      "    record    key   donation  name\n"
      "         2      1          5  BOB\n";
  EXPECT_EQ(list.output, donators +
                             "What a run would do to each bulletin:\n"
                             "  would replace \"DONORS.ANS\"\n"
                             "  would replace \"DONORS.ASC\"\n"
                             "  would replace \"DONORS.RIP\"\n"
                             "3 users read, 2 donators listed, 1 excluded\n");
  EXPECT_EQ(list.errors, "");
  // The run's summary gives the same totals.
  RunResult run = board.run();
  ASSERT_TRUE(exited_with(run, 0));
  EXPECT_NE(run.errors.find("keldaran: 3 users read, 2 donators listed, 1 excluded; "),
            std::string::npos)
      << run.errors;
  // After it, nothing would change; with one bulletin gone, it would be made.
  board.dir.write("DONORS.ASC", board.dir.read("DONORS.ASC") + "\r\n");
  ASSERT_EQ(unlink(board.dir.at("DONORS.RIP").c_str()), 0);
  list = run_built_keldaran(board.dir, {"--list", "KELDARAN.CFG"});
  ASSERT_TRUE(exited_with(list, 0)) << list.describe() << list.errors;
  EXPECT_EQ(list.output, donators +
                             "What a run would do to each bulletin:\n"
                             "  unchanged \"DONORS.ANS\"\n"
                             "  would replace \"DONORS.ASC\": the same 2 names\n"
                             "  would create \"DONORS.RIP\"\n"
                             "3 users read, 2 donators listed, 1 excluded\n");

  // The names that come and go are read from the old ASCII bulletin.
  board.dir.write("USERS.DAT", user_record("LOU LINEFEED", 0, 7) + user_record("BOB", 0, 5) +
                                   user_record("CAROLINE", 0, 10));
  list = run_built_keldaran(board.dir, {"--list", "KELDARAN.CFG"});
  ASSERT_TRUE(exited_with(list, 0)) << list.describe() << list.errors;
  EXPECT_NE(list.output.find("  would replace \"DONORS.ASC\": +2: BOB, LOU LINEFEED; -1: ANN; "
                             "2 -> 3 listed\n"),
            std::string::npos)
      << list.output;
}

// An empty user file is listed as nobody, with the warning that a run
// refuses it; --list ends with status 1 as the run would, unless --force.
TEST(Preview, ListWarnsOfAnEmptyUserFile) {
  Board board;
  board.write("");
  RunResult list = run_built_keldaran(board.dir, {"--list", "KELDARAN.CFG"});
  ASSERT_TRUE(exited_with(list, 1)) << list.describe() << list.errors;
  EXPECT_EQ(list.output,
            "No donator would be listed.\n"
            "No donator is left out by an exclusion key.\n"
            "A run would refuse this board and change no bulletin.\n"
            "0 users read, 0 donators listed, 0 excluded\n");
  RunResult forced = run_built_keldaran(board.dir, {"--force", "--list", "KELDARAN.CFG"});
  EXPECT_TRUE(exited_with(forced, 0)) << forced.describe() << forced.errors;
  EXPECT_EQ(list.error_lines(),
            std::vector<std::string>{
                "keldaran: KELDARAN.CFG:4: value 3 (user file) \"USERS.DAT\" is empty; a run "
                "refuses to replace the bulletins with lists of nobody unless --force (is it the "
                "board's user file?)"});
}

// --list --json is one document that a JSON parser reads: here Python's,
// which gives back each donator's name, its CP437 bytes, the donation and
// the key, whatever the name holds (a quote, a backslash, a control byte,
// CP437 letters).
TEST(Preview, ListAsJsonIsReadByAJsonParser) {
  REQUIRE(command_works("python3 -c pass"), "needs python3");
  Board board;
  board.write(user_record("Lou \"LF\" \\ \x01 Ren\x82 \x81", 0, 7) +
              user_record("Bob\\Key\"", 1, 3) + user_record("Cy", 0, 0) +
              user_record("Di", 0, 2147483647));
  RunOptions options;
  options.arguments = {"--list", "--json", "KELDARAN.CFG"};
  options.output_file = board.dir.at("list.json");
  RunResult list = run_program(board.dir, options);
  ASSERT_TRUE(exited_with(list, 0)) << list.describe() << list.errors;
  RunOptions parse;
  parse.program = "python3";
  parse.arguments = {
      "-c",
      "import json, sys\n"
      "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "for e in d['listed'] + d['excluded']:\n"
      "    print(json.dumps([e['record'], e['name'], bytes.fromhex(e['cp437']).decode('cp437'),\n"
      "                      e['donation'], e.get('key')]))\n"
      "print(json.dumps([d['totals'], d['refused']], sort_keys=True))\n",
      board.dir.at("list.json")};
  RunResult parsed = run_program(board.dir, parse);
  ASSERT_TRUE(exited_with(parsed, 0))
      << parsed.describe() << parsed.errors << board.dir.read("list.json");
  // The control byte is "?", as the bulletins write it.
  EXPECT_EQ(parsed.output,
            "[1, \"Lou \\\"LF\\\" \\\\ ? Ren\\u00e9 \\u00fc\", \"Lou \\\"LF\\\" \\\\ ? Ren\\u00e9 "
            "\\u00fc\", 7, null]\n"
            "[4, \"Di\", \"Di\", 2147483647, null]\n"
            "[2, \"Bob\\\\Key\\\"\", \"Bob\\\\Key\\\"\", 3, 1]\n"
            "[{\"excluded\": 1, \"listed\": 2, \"read\": 4}, false]\n")
      << board.dir.read("list.json");
}

// --list and --preview of a board that a run would refuse end with status
// 1, as --check and the run do, so that "keldaran --list && keldaran" never
// passes it; with --force, as the run publishes it, they end with 0.
TEST(Preview, ListAndPreviewFailWhereARunRefuses) {
  const struct {
    const char* what;
    std::function<void(Board*)> make;
  } cases[] = {
      {"the bulletin paths swapped",
       [](Board* board) {
         board->config.ansi_path = "DONORS.ASC";
         board->config.ascii_path = "DONORS.ANS";
         board->write();
       }},
      {"a line deleted",
       [](Board* board) {
         board->write();
         std::string text = board->config.text();
         size_t line = text.find("Callers Have Donated\n");
         ASSERT_NE(line, std::string::npos);
         text.erase(line, strlen("Callers Have Donated\n"));
         board->dir.write("KELDARAN.CFG", text);
       }},
      {"an empty user file", [](Board* board) { board->write(""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    c.make(&board);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--list"}, {"--preview"}, {"--list", "--json"}, {"--check"}}) {
      std::vector<std::string> arguments = command;
      arguments.push_back("KELDARAN.CFG");
      SCOPED_TRACE(command[0]);
      RunResult refused = run_built_keldaran(board.dir, arguments);
      EXPECT_TRUE(exited_with(refused, 1)) << refused.describe() << refused.errors;
      if (command[0] == "--check") continue;
      arguments.insert(arguments.begin(), "--force");
      RunResult forced = run_built_keldaran(board.dir, arguments);
      EXPECT_TRUE(exited_with(forced, 0)) << forced.describe() << forced.errors;
    }
    RunResult run = board.run();
    EXPECT_TRUE(exited_with(run, 1)) << "the run refuses it too: " << run.errors;
  }
}

}  // namespace
