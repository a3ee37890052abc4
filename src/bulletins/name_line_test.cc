/*
 * Formats NameLine objects, writes them through a TextStream into a MemoryOutputFile and compares
 * the bytes. The tests put the hole in different places, fill one line with two names in turn, and
 * check which misuse makes format throw and which makes write throw.
 */
#include "bulletins/name_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "testing/memory_file.h"

namespace {

std::string written(const NameLine& line, const char* left_pad, const char* name,
                    const char* right_pad) {
  MemoryOutputFile file;
  TextStream out(&file);
  line.write(&out, left_pad, name, right_pad);
  EXPECT_TRUE(out.flush());
  return file.bytes();
}

TEST(NameLine, PutsTheNameAndItsPadsInTheHole) {
  struct Case {
    const char* shows;
    std::function<void(NameLine*)> format;
    std::string expected;  // for the pads "<" and ">" and the name "Ann"
  };
  const Case cases[] = {
      {"the hole between numbers, the LF after it stored as CR LF",
       [](NameLine* line) {
         line->format("\033[%d;%dm%s%s%s \033[%dm\n", -7, 12, "", NAME_HOLE, "", 0);
       },
       "\033[-7;12m<Ann> \033[0m\r\n"},
      {"the hole first", [](NameLine* line) { line->format("%s|%02X", NAME_HOLE, 10u); },
       "<Ann>|0A"},
      {"the hole last, with no line end",
       [](NameLine* line) { line->format("%d:%s", 5, NAME_HOLE); }, "5:<Ann>"},
      {"a line made of two formats, the hole in the second",
       [](NameLine* line) {
         line->format("!|1U%02X", 3u);
         line->format("<>%s<>\n", NAME_HOLE);
       },
       "!|1U03<><Ann><>\r\n"},
      {"a line made of two formats, the hole in the first",
       [](NameLine* line) {
         line->format("[%s", NAME_HOLE);
         line->format("%d]", 42);
       },
       "[<Ann>42]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // A fresh line for each case: format appends to what is there, and a line that already has its
    // hole would refuse the next one.
    NameLine line;
    c.format(&line);
    EXPECT_EQ(written(line, "<", "Ann", ">"), c.expected);
    // The line is kept: a second name goes into the same place.
    std::string again = c.expected;
    // The second write has empty pads, so "Bo" replaces all five bytes of "<Ann>".
    again.replace(again.find("<Ann>"), 5, "Bo");
    EXPECT_EQ(written(line, "", "Bo", ""), again);
  }
}

TEST(NameLine, TheMarkIsLookedForOnlyInTheFormattedLine) {
  // A name or a pad holding the marking byte is written as it is.
  NameLine line;
  // format cuts the marking byte out and keeps only its offset, here 1, so write has no need to
  // search the line again.
  line.format("(%s)", NAME_HOLE);
  // The expected literal is split because A is a hex digit; in one piece it would be read as part
  // of the escape before it.
  EXPECT_EQ(written(line, "\x01", "A\x01", ""),
            "(\x01"
            "A\x01)");
}

TEST(NameLine, RefusesALineItCannotHold) {
  // 255 bytes and the mark make 256, which leaves no room for the terminating zero; 254 and the
  // mark just fit.
  const std::string too_long(NameLine::SIZE - 1, 'x');
  const std::string just_fits(NameLine::SIZE - 2, 'x');
  struct Case {
    const char* shows;
    std::function<void(NameLine*)> format;
  };
  const Case cases[] = {
      {"one byte longer than its buffer",
       [&](NameLine* line) { line->format("%s%s", too_long.c_str(), NAME_HOLE); }},
      {"growing past its buffer in a second format",
       [&](NameLine* line) {
         // The first format leaves 2 bytes, as the mark is cut out. That gives the second a room
         // of 254, one too few for 254 bytes and their zero.
         line->format("ab%s", NAME_HOLE);
         line->format("%s", just_fits.c_str());
       }},
      {"two holes in one format",
       [](NameLine* line) { line->format("%s-%s", NAME_HOLE, NAME_HOLE); }},
      {"two holes in two formats",
       [](NameLine* line) {
         line->format("%s-", NAME_HOLE);
         // The first mark is no longer in the text by now; the stored offset is what gives the
         // second hole away.
         line->format("%s", NAME_HOLE);
       }},
  };
  for (const Case& c : cases) {
    NameLine line;
    EXPECT_THROW(c.format(&line), std::logic_error) << c.shows;
  }
  // The longest line it holds: SIZE - 1 bytes with the marking byte.
  NameLine full;
  full.format("%s%s", NAME_HOLE, just_fits.c_str());
  EXPECT_EQ(written(full, "", "N", ""), "N" + just_fits);

  NameLine without_hole;
  // format accepts a line without a hole, because a later format may still bring it, so the error
  // comes from write.
  without_hole.format("no name here");
  MemoryOutputFile file;
  TextStream out(&file);
  EXPECT_THROW(without_hole.write(&out, "", "Ann", ""), std::logic_error);
}

}  // namespace
