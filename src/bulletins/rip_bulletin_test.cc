/*
 * Runs the RIP bulletin writer from begin to finish and checks the bytes it leaves, in two ways.
 * The first half builds the expected file out of literals and compares whole files, so a changed,
 * missing or extra byte fails. The second half splits the output at its line ends, reads the
 * base-36 digits back into numbers and compares rectangles and style fields with plain decimal
 * values, which catches a wrong digit that was copied into both the writer and the expected
 * literals. The tests share the two colour schemes, the expected fragments and the small builders
 * that join them.
 */
#include "bulletins/rip_bulletin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/whole_bulletin.h"

namespace {

// Scheme where every colour the writer uses but one differs, so that a fill
// taken from the wrong entry shows. Worked out by hand from the palette
// tables: entry 0 = 2, 1 = 1, 3 = 4, 5 = 6, 7 = 5, 9 = 3, 11 = 7, 13 = 8,
// 15 = 9, 17 = 10, 19 = 11, 21 = 12, 23 = 13, 25 = 14, 27 = 15, 29 = 2.
constexpr int16_t DISTINCT_SCHEME[COLOUR_CODE_COUNT] = {42, 44, 0, 31, 0, 33, 0, 35, 0, 36,
                                                        0,  37, 1, 30, 1, 34, 1, 32, 1, 36,
                                                        1,  31, 1, 35, 1, 33, 1, 37, 0, 32};

// Blue frame, bright white everywhere else: entry 0 = 0, entry 1 = 1, every
// odd entry from 3 to 29 = 15.
constexpr int16_t WHITE_ON_BLUE_SCHEME[COLOUR_CODE_COUNT] = {40, 44, 1, 37, 1, 37, 1, 37, 1, 37,
                                                             1,  37, 1, 37, 1, 37, 1, 37, 1, 37,
                                                             1,  37, 1, 37, 1, 37, 1, 37, 1, 37};

// The heading in DISTINCT_SCHEME, around the title.
const std::string DISTINCT_HEADING_TO_TITLE =
    "!|1K|*|w0010271610|W00|=00000001|S0102|B0008HR8O|S0100|B1414H888|S0101|B0K0OGO7S\r\n"
    "!|c04|L0U0W0U6O|L0U0WGE0W|c06|LGE0WGE6O|LGE6O0U6O|c05|L1414141S|L1414G414|c03|LG414G41S|"
    "LG41S141S|c07|L1420145K|L14208C20|c08|L8C208C5K|L8C5K145K|c09|L8W208W5K|L8W20G420|c0A|"
    "LG420G45K|LG45K8W5K|c0B|L145S146G|L145SG45S|c0C|LG45SG46G|LG46G146G\r\n"
    "!|1B0000020074030D000F080100000F07000000|Y00000100\r\n"
    "!|1U1E1CFU1K0000<>";
// Opens with the "<>" that closes the title's label, so heading, title and this text join without
// a gap. The two well lines use 0C and then 0B, the reverse of the footer box's own 0B and 0C in
// the frame line; a swap of the two edge colours would show here.
const std::string DISTINCT_HEADING_AFTER_TITLE =
    "<>\r\n"
    "!|c0C|L0U6W0U7K|L0U6W506W|L6E6W6E7K|L6E6WAU6W|LC86WC87K|LC86WGE6W\r\n"
    "!|c0B|L506W507K|L0U7K507K|LAU6WAU7K|L6E7KAU7K|LGE6WGE7K|LC87KGE7K\r\n"
    "!|1B00000200ZM030D000F080100020E07000000|1U0X6Z4W7I1X20<><E>nter<>^M|"
    "1U6I6YAR7I2600<><N>on-Stop<>N|1UCB6YGC7I2B00<><S>top<>S\r\n";
// Name buttons in DISTINCT_SCHEME up to the corners: label 14 on the left,
// 15 on the right, face 1.
const std::string DISTINCT_LEFT_NAME = "!|1B0000020074030E000F080100000F07000000|Y00000100|1U";
const std::string DISTINCT_RIGHT_NAME = "!|1B0000020074030F000F080100000F07000000|Y00000100|1U";
// Corners of the name buttons, slot by slot.
const char* const SLOT_CORNERS[14] = {"1E28822O", "9628FU2O", "1E2O8234", "962OFU34", "1E34823K",
                                      "9634FU3K", "1E3K8240", "963KFU40", "1E40824G", "9640FU4G",
                                      "1E4G824W", "964GFU4W", "1E4W825C", "964WFU5C"};
// What follows the name in slot 13: a line holding just byte 10 hex, then the two bars that clear
// the name columns. The writer's literals end in "\n"; the expected strings carry "\r\n" because
// the text stream stores it that way.
const std::string PAGE_BREAK = "\x10\r\n!|B1E28825C|B9628FU5C\r\n";
// The footer button in DISTINCT_SCHEME up to its label: label 2, face 1.
const std::string DISTINCT_FOOTER =
    "!|1B00000200740302000F080100000F07000000|Y00000100|1U1E60FU680000<>";

// |scheme| must hold COLOUR_CODE_COUNT entries, since all of them are copied. The four texts go
// through config_with_texts and the colours are set afterwards.
Config make_config(const int16_t* scheme, const char* title, const char* footer_label,
                   const char* header_text, const char* trailer_text) {
  Config config = config_with_texts(title, footer_label, header_text, trailer_text);
  for (int i = 0; i < COLOUR_CODE_COUNT; i++) config.colour_code[i] = scheme[i];
  return config;
}

// The whole file a run writes: begin, every name, finish with |donor_count|.
std::string write_bulletin(const Config& config, const std::vector<std::string>& names,
                           uint32_t donor_count) {
  return write_whole_bulletin<RipBulletin>(config, names, donor_count);
}

// The usual case, where the footer count equals the number of names. Tests of the footer number
// alone call the other overload, which lets the count be far larger than the list of names.
std::string write_bulletin(const Config& config, const std::vector<std::string>& names) {
  return write_bulletin(config, names, static_cast<uint32_t>(names.size()));
}

// "Donator 1", "Donator 2", ...: every name differs, so order shows.
std::vector<std::string> numbered_names(int count) {
  std::vector<std::string> names;
  // Numbering starts at 1, so the name at list index i is "Donator i + 1"; the expected lines
  // below rely on that shift.
  for (int i = 1; i <= count; i++) names.push_back("Donator " + std::to_string(i));
  return names;
}

// The expected line of the name at |slot| in DISTINCT_SCHEME; |label| is the
// name as escaped.
std::string distinct_name_line(int slot, const std::string& label) {
  const std::string& style = slot % 2 == 0 ? DISTINCT_LEFT_NAME : DISTINCT_RIGHT_NAME;
  // The eight corner digits and "0000" complete the button's twelve digits before the label.
  // |slot| indexes a table of 14, so callers reduce a running name number modulo 14 first: name
  // index 14 gives slot 0 again.
  return style + SLOT_CORNERS[slot] + "0000<>" + label + "<>\r\n";
}

// Returns the pieces between CR LF pairs without the pairs themselves. Bytes after the last pair
// become a final line, but a text that ends in CR LF gets no empty one: "a\r\nb\r\n" and "a\r\nb"
// both give two lines. The line counts asserted below depend on this.
std::vector<std::string> split_at_crlf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t end;
  while ((end = bytes.find("\r\n", start)) != std::string::npos) {
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// The counts lie on and around the page size of 14, where the slot wraps. With 14 donators the
// break is written even though no name follows it; with 15 the last name must use the corners of
// slot 0 again.
TEST(RipBulletinTest, WritesWholeFileForEachDonorCount) {
  struct Case {
    int donors;
    const char* shows;
  };
  const Case cases[] = {
      {0, "no name line, no page break, footer count 0"},
      {5, "slots 0 to 4, then at once the footer"},
      {14, "one full page: a page break right before the footer"},
      {15, "the 15th name goes back to slot 0 after the break"},
      {28, "two page breaks, the second right before the footer"},
      {29, "two page breaks, then one name in slot 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config = make_config(DISTINCT_SCHEME, "Our Donators", "generous callers",
                                "Header line\n", "Trailer line\n");
    std::string expected = "Header line\r\n" + DISTINCT_HEADING_TO_TITLE + "Our Donators" +
                           DISTINCT_HEADING_AFTER_TITLE;
    for (int i = 0; i < c.donors; i++) {
      expected += distinct_name_line(i % 14, "Donator " + std::to_string(i + 1));
      // The break belongs to the name that fills the page, not to the next one, so it is added
      // after index 13 and index 27 whether or not another name comes.
      if (i % 14 == 13) expected += PAGE_BREAK;
    }
    expected += DISTINCT_FOOTER + std::to_string(c.donors) + " generous callers<>\r\n";
    expected += "Trailer line\r\n";
    EXPECT_EQ(write_bulletin(config, numbered_names(c.donors)), expected);
  }
}

// Complements the distinct scheme with the values 0 and 15, the ends of the range a single hex
// digit can show. It can't reveal swapped foreground entries, as those are all 15 here; the
// distinct scheme does that. The expected text is written out in full rather than joined from the
// shared fragments.
TEST(RipBulletinTest, WritesBrightWhiteOnBlueSchemeAsHexDigits) {
  // Entry 0 is written "00", entry 1 "01" and every odd entry "0F".
  Config config = make_config(WHITE_ON_BLUE_SCHEME, "Title", "Donators", "NONE\n", "NONE\n");
  const std::string expected =
      "!|1K|*|w0010271610|W00|=00000001|S0100|B0008HR8O|S0100|B1414H888|S0101|B0K0OGO7S\r\n"
      "!|c0F|L0U0W0U6O|L0U0WGE0W|c0F|LGE0WGE6O|LGE6O0U6O|c0F|L1414141S|L1414G414|c0F|LG414G41S|"
      "LG41S141S|c0F|L1420145K|L14208C20|c0F|L8C208C5K|L8C5K145K|c0F|L8W208W5K|L8W20G420|c0F|"
      "LG420G45K|LG45K8W5K|c0F|L145S146G|L145SG45S|c0F|LG45SG46G|LG46G146G\r\n"
      "!|1B0000020074030F000F080100000F07000000|Y00000100\r\n"
      "!|1U1E1CFU1K0000<>Title<>\r\n"
      "!|c0F|L0U6W0U7K|L0U6W506W|L6E6W6E7K|L6E6WAU6W|LC86WC87K|LC86WGE6W\r\n"
      "!|c0F|L506W507K|L0U7K507K|LAU6WAU7K|L6E7KAU7K|LGE6WGE7K|LC87KGE7K\r\n"
      "!|1B00000200ZM030F000F080100020E07000000|1U0X6Z4W7I1X20<><E>nter<>^M|"
      "1U6I6YAR7I2600<><N>on-Stop<>N|1UCB6YGC7I2B00<><S>top<>S\r\n"
      "!|1B0000020074030F000F080100000F07000000|Y00000100|1U1E28822O0000<>Ann<>\r\n"
      "!|1B0000020074030F000F080100000F07000000|Y00000100|1U9628FU2O0000<>Bob<>\r\n"
      "!|1B0000020074030F000F080100000F07000000|Y00000100|1U1E60FU680000<>2 Donators<>\r\n";
  EXPECT_EQ(write_bulletin(config, {"Ann", "Bob"}), expected);
}

TEST(RipBulletinTest, EscapesBackslashBarAndBangInNames) {
  struct Case {
    const char* name;
    const char* label;
    const char* shows;
  };
  const Case cases[] = {
      {"", "", "an empty name leaves nothing between the two <>"},
      {"Pipe|Dream", "Pipe\\|Dream", "a bar gets a backslash"},
      {"Wow!", "Wow\\!", "a bang gets a backslash"},
      {"C:\\BBS", "C:\\\\BBS", "a backslash gets a backslash"},
      {"<>Angle<>", "<>Angle<>", "angle brackets are written as they come"},
      {"!\\|", "\\!\\\\\\|", "three in a row, each escaped"},
      {"M\x81"
       "ller & Sons (co.)",
       "M\x81"
       "ller & Sons (co.)",
       "other bytes unchanged"},
      {"||||||||||||||||||||||||||||||",
       "\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|"
       "\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|\\|",
       "30 bars become 60 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config = make_config(DISTINCT_SCHEME, "T", "F", "NONE", "NONE");
    // The second name shows that the label before it ended where it should and that escaping
    // leaves the slot count alone: "Next" must land in slot 1, with the right column's colour and
    // corners.
    std::string expected = DISTINCT_HEADING_TO_TITLE + "T" + DISTINCT_HEADING_AFTER_TITLE +
                           distinct_name_line(0, c.label) + distinct_name_line(1, "Next") +
                           DISTINCT_FOOTER + "2 F<>\r\n";
    EXPECT_EQ(write_bulletin(config, {c.name, "Next"}), expected);
  }
}

// An empty name still writes its button line and moves the slot on. If it were skipped, "Last"
// would land in slot 0 without a page break before it, and the file would differ.
TEST(RipBulletinTest, EmptyNamesStillTakeTheirSlots) {
  // Fourteen empty names fill a page: the 15th name starts the next one.
  std::vector<std::string> names(14, "");
  names.push_back("Last");
  Config config = make_config(DISTINCT_SCHEME, "T", "F", "NONE", "NONE");
  std::string expected = DISTINCT_HEADING_TO_TITLE + "T" + DISTINCT_HEADING_AFTER_TITLE;
  for (int slot = 0; slot < 14; slot++) expected += distinct_name_line(slot, "");
  expected += PAGE_BREAK + distinct_name_line(0, "Last") + DISTINCT_FOOTER + "15 F<>\r\n";
  EXPECT_EQ(write_bulletin(config, names), expected);
}

// Only names pass through the writer's escaping; the title and the footer label are printed with
// %s as configured. This fixes that difference, so routing them through escape_name would fail
// here.
TEST(RipBulletinTest, WritesTitleAndFooterLabelUnchanged) {
  Config config =
      make_config(DISTINCT_SCHEME, "Bar|Angle<>Bang!Slash\\", "x|y<>z!\\", "NONE", "NONE");
  std::string expected = DISTINCT_HEADING_TO_TITLE + "Bar|Angle<>Bang!Slash\\" +
                         DISTINCT_HEADING_AFTER_TITLE + DISTINCT_FOOTER + "0 x|y<>z!\\<>\r\n";
  EXPECT_EQ(write_bulletin(config, {}), expected);
}

// The word NONE suppresses a text in any mix of case, with or without a line end; one more
// character, even a space, makes it an ordinary text. Header and trailer are tested one by one
// against what stands before the heading and after the footer. The writer adds no line end of its
// own to either.
TEST(RipBulletinTest, WritesHeaderAndTrailerUnlessNone) {
  struct Case {
    const char* header;
    const char* trailer;
    const char* before_heading;
    const char* after_footer;
    const char* shows;
  };
  const Case cases[] = {
      {"NONE\n", "NONE\n", "", "", "upper case with line end: neither written"},
      {"none", "None", "", "", "lower and mixed case without line end: neither written"},
      {"nOnE\n", "NoNe", "", "", "mixed case either way: neither written"},
      {"Welcome\n", "Goodbye\n", "Welcome\r\n", "Goodbye\r\n", "texts with line ends"},
      {"Welcome", "Goodbye", "Welcome", "Goodbye",
       "no line end: heading line 1 follows on the same line, nothing added after the trailer"},
      {"NONE!\n", "NONE \n", "NONE!\r\n", "NONE \r\n", "more than the word: written"},
      {"\n", "|<>\\\n", "\r\n", "|<>\\\r\n", "a blank line and RIP characters, as stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config = make_config(DISTINCT_SCHEME, "T", "F", c.header, c.trailer);
    std::string expected = c.before_heading + DISTINCT_HEADING_TO_TITLE + "T" +
                           DISTINCT_HEADING_AFTER_TITLE + DISTINCT_FOOTER + "0 F<>\r\n" +
                           c.after_footer;
    EXPECT_EQ(write_bulletin(config, {}), expected);
  }
}

// The count is passed apart from the names, so no list of that length is needed. 65535 and 65536
// straddle the 16-bit limit, and 4294967295 is the largest uint32_t, which a signed conversion
// would print as -1.
TEST(RipBulletinTest, WritesDonorCountUnsignedWithoutPadding) {
  const uint32_t counts[] = {0, 7, 65535, 65536, 4294967295u};
  const char* const written[] = {"0", "7", "65535", "65536", "4294967295"};
  for (int i = 0; i < 5; i++) {
    Config config = make_config(DISTINCT_SCHEME, "T", "Donators", "NONE", "NONE");
    std::string bytes = write_bulletin(config, {}, counts[i]);
    std::string footer = DISTINCT_FOOTER + written[i] + " Donators<>\r\n";
    // Both sizes are unsigned, so a file shorter than the footer would wrap the subtraction below
    // to a huge offset and make substr throw. With the trailer set to NONE, the footer is the very
    // end of the file.
    ASSERT_GE(bytes.size(), footer.size());
    EXPECT_EQ(bytes.substr(bytes.size() - footer.size()), footer) << counts[i];
  }
}

// Looks at the line structure rather than the text: paired line ends, the number of lines, the
// frame line staying in one piece, and page breaks at their two places and nowhere else.
TEST(RipBulletinTest, PageBreakLineFollowsOnlyEveryFourteenthName) {
  Config config = make_config(DISTINCT_SCHEME, "T", "F", "NONE", "NONE");
  std::string bytes = write_bulletin(config, numbered_names(29));
  // Every line end is a CR LF pair: no lone CR or LF anywhere.
  for (size_t i = 0; i < bytes.size(); i++) {
    if (bytes[i] == '\r') {
      ASSERT_LT(i + 1, bytes.size());
      EXPECT_EQ(bytes[i + 1], '\n') << "at " << i;
    }
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "at " << i;
    }
  }
  std::vector<std::string> lines = split_at_crlf(bytes);
  // 7 heading lines, 29 names, 2 page breaks of 2 lines, the footer.
  ASSERT_EQ(lines.size(), 7u + 29u + 4u + 1u);
  // Heading line 2 is one line: all five boxes, ten colour changes and
  // twenty lines.
  auto count = [](const std::string& line, const std::string& command) {
    int found = 0;
    for (size_t at = line.find(command); at != std::string::npos; at = line.find(command, at + 1)) {
      found++;
    }
    return found;
  };
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this text. The writer makes this line in three prints and only the last ends it; a line end in
  // an earlier one would lower the counts that follow.
  EXPECT_EQ(lines[1].rfind("!|c04|L0U0W0U6O", 0), 0u);
  EXPECT_EQ(count(lines[1], "|c"), 10);
  EXPECT_EQ(count(lines[1], "|L"), 20);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 9), "LG46G146G");
  const size_t break_lines[] = {7 + 14, 7 + 14 + 2 + 14};
  for (size_t i = 0; i < lines.size(); i++) {
    bool is_break = i == break_lines[0] || i == break_lines[1];
    // Compares in both directions, so a break that is missing and a break that is out of place
    // both fail.
    EXPECT_EQ(lines[i] == "\x10", is_break) << "line " << i;
    if (is_break) {
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1], "!|B1E28825C|B9628FU5C");
    }
  }
}

// Decoding: the digits of the literals read back into the scene they draw.

// Value of a MegaNum of |width| digits at |at| in |text|, or -1 when a digit
// is not 0-9 or A-Z.
int meganum(const std::string& text, size_t at, int width) {
  // Reads base 36, most significant digit first: "1E" is 1 * 36 + 14 = 50 and "FU" is 15 * 36 + 30
  // = 570. Running off the end of |text| yields a zero byte, which counts as a bad digit and
  // returns -1 instead of reading out of range.
  int value = 0;
  for (int i = 0; i < width; i++) {
    char c = at + i < text.size() ? text[at + i] : '\0';
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 36 + digit;
  }
  return value;
}

struct Rectangle {
  int x0, y0, x1, y1;
  bool operator==(const Rectangle&) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints the coordinates when a
// comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rectangle& r) {
  return os << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ")";
}

// The four two-digit corners starting at |at|.
Rectangle corners_at(const std::string& line, size_t at) {
  return {meganum(line, at, 2), meganum(line, at + 2, 2), meganum(line, at + 4, 2),
          meganum(line, at + 6, 2)};
}

// Every "|1U" button on |line|: its rectangle and the four digits after it
// (hot key, flags, reserved).
struct Button {
  Rectangle rectangle;
  std::string after_corners;
};

std::vector<Button> buttons_on(const std::string& line) {
  std::vector<Button> buttons;
  // "|1U" takes three characters and the corners eight, so the corners start at offset 3 and the
  // remaining four digits at offset 11. The search goes on one character further each time, which
  // finds all three buttons of the command line.
  for (size_t at = line.find("|1U"); at != std::string::npos; at = line.find("|1U", at + 1)) {
    buttons.push_back({corners_at(line, at + 3), line.substr(at + 11, 4)});
  }
  return buttons;
}

TEST(RipBulletinTest, ButtonCornersDecodeToTheScene) {
  Config config = make_config(DISTINCT_SCHEME, "T", "F", "NONE", "NONE");
  std::vector<std::string> lines = split_at_crlf(write_bulletin(config, numbered_names(14)));
  ASSERT_EQ(lines.size(), 7u + 14u + 2u + 1u);

  std::vector<Button> title = buttons_on(lines[3]);
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].rectangle, (Rectangle{50, 48, 570, 56}));
  EXPECT_EQ(title[0].after_corners, "0000");

  std::vector<Button> commands = buttons_on(lines[6]);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].rectangle, (Rectangle{33, 251, 176, 270}));
  EXPECT_EQ(commands[0].after_corners, "1X20");  // hot key 69, 'E'
  EXPECT_EQ(meganum(commands[0].after_corners, 0, 2), 'E');
  EXPECT_EQ(commands[1].rectangle, (Rectangle{234, 250, 387, 270}));
  EXPECT_EQ(meganum(commands[1].after_corners, 0, 2), 'N');
  EXPECT_EQ(commands[2].rectangle, (Rectangle{443, 250, 588, 270}));
  EXPECT_EQ(meganum(commands[2].after_corners, 0, 2), 'S');

  for (int slot = 0; slot < 14; slot++) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    std::vector<Button> name = buttons_on(lines[7 + slot]);
    ASSERT_EQ(name.size(), 1u);
    int row = slot / 2;
    // Rows are 16 apart and share their edges: slot 13 is row 6, from 80 + 96 = 176 to 192. That
    // last bottom edge is also where the page-break bars must end, or a strip of old names would
    // stay or the clearing would reach beyond them.
    Rectangle expected = slot % 2 == 0 ? Rectangle{50, 80 + 16 * row, 290, 96 + 16 * row}
                                       : Rectangle{330, 80 + 16 * row, 570, 96 + 16 * row};
    EXPECT_EQ(name[0].rectangle, expected);
    EXPECT_EQ(name[0].after_corners, "0000");
  }

  // The page break clears exactly the two columns of name buttons.
  const std::string& bars = lines[7 + 14 + 1];
  ASSERT_EQ(bars.size(), 21u);
  EXPECT_EQ(bars.substr(0, 4), "!|B1");
  EXPECT_EQ(corners_at(bars, 3), (Rectangle{50, 80, 290, 192}));
  EXPECT_EQ(bars.substr(11, 2), "|B");
  EXPECT_EQ(corners_at(bars, 13), (Rectangle{330, 80, 570, 192}));

  std::vector<Button> footer = buttons_on(lines.back());
  ASSERT_EQ(footer.size(), 1u);
  EXPECT_EQ(footer[0].rectangle, (Rectangle{50, 216, 570, 224}));
  EXPECT_EQ(footer[0].after_corners, "0000");
}

// Splits each button style into its fields by width, so a digit dropped or added in a literal
// shifts what follows and shows up as a wrong number. The colours are printed as two hex digits
// but read as base 36; the two agree for 0 to 15, so "0D" is 13 either way.
TEST(RipBulletinTest, ButtonStylesDecodeIntoFifteenFields) {
  Config config = make_config(DISTINCT_SCHEME, "T", "F", "NONE", "NONE");
  std::vector<std::string> lines = split_at_crlf(write_bulletin(config, numbered_names(2)));
  constexpr int WIDTHS[15] = {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6};
  int width_sum = 0;
  for (int width : WIDTHS) width_sum += width;
  ASSERT_EQ(width_sum, 36);

  struct Style {
    size_t line;
    bool command_buttons;
    int label_colour;
  };
  // Title, command buttons, two names, footer; labels 13, 13, 14, 15, 2.
  const Style styles[] = {
      {2, false, 13}, {6, true, 13}, {7, false, 14}, {8, false, 15}, {9, false, 2}};
  ASSERT_EQ(lines.size(), 10u);
  int styles_seen = 0;
  for (const std::string& line : lines) {
    // Counts the styles in the whole file first, so a style that the table above doesn't list
    // can't go unnoticed. The bar command "|B" doesn't match, as the search wants a 1 before the
    // B.
    for (size_t at = line.find("|1B"); at != std::string::npos; at = line.find("|1B", at + 1)) {
      styles_seen++;
    }
  }
  EXPECT_EQ(styles_seen, 5);

  for (const Style& style : styles) {
    SCOPED_TRACE("line " + std::to_string(style.line));
    const std::string& line = lines[style.line];
    size_t at = line.find("|1B");
    ASSERT_NE(at, std::string::npos);
    at += 3;
    // The 36 digits end where the next command begins.
    ASSERT_EQ(line.size() > at + 36 ? line[at + 36] : '\0', '|');
    int field[15];
    for (int i = 0; i < 15; i++) {
      field[i] = meganum(line, at, WIDTHS[i]);
      at += WIDTHS[i];
    }
    // The fourth field is "0074", 7 * 36 + 4 = 256, for the title, names and footer, and "00ZM",
    // 35 * 36 + 22 = 1282, for the command buttons. Those buttons also differ in the twelfth and
    // thirteenth fields; the label colour varies by line, and the face colour is 1 throughout.
    const int expected[15] = {0,
                              0,
                              2,
                              style.command_buttons ? 1282 : 256,
                              3,
                              style.label_colour,
                              0,
                              15,
                              8,
                              1,
                              0,
                              style.command_buttons ? 2 : 0,
                              style.command_buttons ? 14 : 15,
                              7,
                              0};
    for (int i = 0; i < 15; i++) EXPECT_EQ(field[i], expected[i]) << "field " << i;
  }
}

}  // namespace
