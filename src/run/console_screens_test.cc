/*
 * Runs the progress line and a table of one-line messages against a screen model, then reads back
 * the text, colour and bell count they leave there. Rows are filled with leftovers before the code
 * under test draws, so a function that fails to clear its row is caught by the text comparison.
 * PacedScreen steers the progress line by fixing the answer of progress_due() and counting writes,
 * while the message lines need only a plain ScreenModel.
 */
#include "run/console_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/screen_model.h"

namespace {

// A screen whose console says an update is due only as the test wants, and
// that counts the texts written to it.
class PacedScreen : public ScreenModel {
 public:
  // The answer holds for the whole case, which gives the two extremes: a draw at each record, or
  // none before finish().
  explicit PacedScreen(bool due) : due_(due) {}
  bool progress_due() override { return due_; }
  void write_text(const char* text) override {
    // This counts the test's own writes too, so a case has to compare the count before and after
    // the records.
    writes_++;
    ScreenModel::write_text(text);
  }
  int writes() const { return writes_; }

 private:
  bool due_;
  int writes_ = 0;
};

// With 1000 records and updates due, record() draws 1000 times and finish(1000) finds that number
// already shown, so the count stays 1000. With no update due, only finish() draws, so it is 1.
// With no records, finish(0) matches the initial 0 and draws nothing.
TEST(ProgressLine, ShowsEveryDueNumberAndAlwaysTheLast) {
  struct Case {
    const char* what;
    bool due;
    int records;
    int updates;  // texts written after "Checking User "
    std::string row_13;
  };
  // The four blanks put the text at column 5. The blank that begin() writes after "User" is absent
  // here because row_text() leaves trailing blanks off.
  const std::string words = "    Checking User";
  const std::string end = " to find the best type of users!!!!";
  const Case cases[] = {
      {"empty file: no number", true, 0, 0, words},
      {"one record", true, 1, 1, words + " 1" + end},
      {"every update due: the last is not drawn twice", true, 1000, 1000, words + " 1000" + end},
      {"no update due: only the last is drawn", false, 1000, 1, words + " 1000" + end},
      {"no update due and no record: no number", false, 0, 0, words},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacedScreen screen(c.due);
    screen.place_cursor(1, 13);
    screen.write_text(std::string(80, 'x').c_str());
    screen.place_cursor(1, 14);
    screen.write_text("left over from before");
    ProgressLine progress(&screen);
    progress.begin();
    // Taken after begin(), so that the fill and the words "Checking User " are not counted as
    // updates.
    int writes_before = screen.writes();
    for (int record = 1; record <= c.records; record++) progress.record(record);
    progress.finish(c.records);
    EXPECT_EQ(screen.writes() - writes_before, c.updates);
    EXPECT_EQ(screen.row_text(13), c.row_13);
    EXPECT_EQ(screen.row_text(14), "") << "row 14 is cleared";
    EXPECT_EQ(screen.cell(5, 13).colour, 14) << "yellow";
    // Columns count from 1, so the length of the expected text is also the column of its last
    // character: 17 when no number is shown.
    EXPECT_EQ(screen.cell(static_cast<int>(c.row_13.size()), 13).colour, 14) << "yellow";
  }
}

// Each line is alone on row 11, centred by the characters it shows: the
// bells print nothing, and the path takes as many columns as it has bytes.
TEST(MessageLines, AreCentredByWhatTheyShow) {
  struct Case {
    const char* what;
    std::function<void(Console*)> draw;
    std::string shown;
    int colour;
    int bells;
  };
  // With 70 characters of path the write failure comes to 106 characters, more than a row holds.
  const std::string long_path(70, 'P');
  const Case cases[] = {
      {"open failure, input",
       [](Console* console) { show_open_failure(console, "USERS.DAT", OpenKind::INPUT); },
       "Error Opening USERS.DAT file for Input ...... Aborting!", 12, 2},
      {"open failure of an empty path, output",
       [](Console* console) { show_open_failure(console, "", OpenKind::OUTPUT); },
       "Error Opening  file for Output ...... Aborting!", 12, 2},
      {"write failure", [](Console* console) { show_write_failure(console, "D.ANS"); },
       "Error Writing D.ANS file ...... Aborting!", 12, 2},
      {"read failure", [](Console* console) { show_read_failure(console, "BOARD.CFG"); },
       "Error Reading BOARD.CFG file ...... Aborting!", 12, 2},
      {"waiting for the lock", [](Console* console) { show_lock_wait(console, "BOARD.CFG"); },
       "Waiting For Another Run Using BOARD.CFG file...", 14, 0},
      {"lock failure", [](Console* console) { show_lock_failure(console, "BOARD.CFG"); },
       "Error Locking BOARD.CFG file ...... Aborting!", 12, 2},
      {"out of memory", [](Console* console) { show_memory_failure(console); },
       "Error: Out Of Memory ...... Aborting!", 12, 2},
      {"a path too long to centre starts at column 1",
       [&long_path](Console* console) { show_write_failure(console, long_path.c_str()); },
       "Error Writing " + long_path + " file ...... Aborting!", 12, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel screen;
    screen.place_cursor(1, 11);
    screen.write_text(std::string(80, 'x').c_str());
    c.draw(&screen);
    // The out-of-memory line has 37 characters, so it starts at 40 - 18 = column 22, after 21
    // blanks. The 106-character line would give 40 - 53 = -13, which is raised to 1.
    int column = std::max(1, 40 - static_cast<int>(c.shown.size()) / 2);
    std::string row_11 = std::string(column - 1, ' ') + c.shown;
    // A line longer than the row goes on at the start of row 12.
    EXPECT_EQ(screen.row_text(11), row_11.substr(0, 80));
    // For the long path the last 26 characters land here: four of the path and the 22 that follow
    // it.
    if (row_11.size() > 80) {
      EXPECT_EQ(screen.row_text(12), row_11.substr(80));
    }
    EXPECT_EQ(screen.cell(column, 11).colour, c.colour);
    EXPECT_EQ(screen.bells(), c.bells);
  }
}

}  // namespace
