/*
 * Compares the exact bytes that the two consoles send with what a terminal or a log should
 * receive. The consoles write through capture() into one shared string, which a test clears before
 * the output it wants to see. The clock stands at 0, as no test here calls progress_due().
 */
#include "platform/terminal_console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A global, because ConsoleOutput holds plain function pointers, which cannot carry a buffer of
// their own.
std::string captured;

void capture(const char* data, size_t size) { captured.append(data, size); }
int64_t no_time() { return 0; }

TEST(TerminalConsole, TextBecomesGlyphsAndPcMovements) {
  struct Case {
    const char* what;
    int column;
    const char* text;
    std::string sent;
  };
  const Case cases[] = {
      {"box bytes become their UTF-8 glyphs", 1, "\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"ESC in a text is a glyph, never a sequence", 1, "A\x1B[2J", "A\u2190[2J"},
      {"other control bytes are glyphs too", 1, "\x01\x7F", "\u263A\u2302"},
      {"BEL and CR pass through", 1, "\a\r", "\a\r"},
      {"LF goes down in the same column, not through the tty's CR LF", 1, "\n", "\033D"},
      {"the last column wraps at once, as on the PC", 80, "XY", "X\r\033DY"},
  };
  for (const Case& c : cases) {
    TerminalConsole console({capture, no_time});
    // Placing the cursor sends a sequence too, so the string is cleared after it.
    console.place_cursor(c.column, 5);
    captured.clear();
    console.write_text(c.text);
    EXPECT_EQ(captured, c.sent) << c.what;
  }
}

TEST(TerminalConsole, EndOfRunResetsColoursOnAFreshLine) {
  TerminalConsole console({capture, no_time});
  // 142 is 128 + 8 + 6: blink, the bright half and PC colour 6.
  console.set_colour(142);
  captured.clear();
  console.end_run();
  EXPECT_EQ(captured, "\033[0m\r\n");
}

// A failure line on row 11 after the progress line on rows 13 and 14: the
// lines that follow start below row 14, not below row 11.
TEST(TerminalConsole, EndOfRunGoesBelowTheLastRowDrawn) {
  TerminalConsole console({capture, no_time});
  console.place_cursor(5, 14);
  console.write_text("x");
  console.place_cursor(20, 11);
  console.write_text("Error");
  captured.clear();
  console.end_run();
  EXPECT_EQ(captured, "\033[0m\033[14;1H\r\n");
  // Without colour the reset is not sent, but the move down from row 1 to row 3 still is.
  TerminalConsole plain({capture, no_time}, false);
  plain.place_cursor(1, 3);
  plain.write_text("y");
  plain.place_cursor(1, 1);
  captured.clear();
  plain.end_run();
  EXPECT_EQ(captured, "\033[3;1H\r\n");
}

TEST(LogConsole, WritesTheScreenOnceWithoutControls) {
  captured.clear();
  LogConsole console({capture, no_time});
  console.clear_screen();
  console.place_cursor(3, 2);
  console.set_colour(142);
  console.write_text("\a\x1B[31mRed?\a   ");
  EXPECT_EQ(captured, "") << "nothing is written before the end";
  console.end_run();
  // The second call must add nothing to the log.
  console.end_run();
  EXPECT_EQ(captured, "\n  \u2190[31mRed?\n");
}

}  // namespace
