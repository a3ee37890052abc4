/*
 * Checks the bytes AnsiBulletin produces against expected strings joined from pieces in drawing
 * order: H1 to H6 for the heading, n1 and n2 for the halves of a name row, then F1 to F8 for the
 * footer. make_config supplies the texts and a scheme of distinct colour numbers, and
 * write_bulletin returns the finished bytes for a list of names and a count. The pieces lean on
 * one another, because nearly every line starts by moving back to the last column of the row
 * above. The tests vary names, title, count, surrounding texts and colour numbers, and mostly
 * compare the whole output.
 */
#include "bulletins/ansi_bulletin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/config_values.h"
#include "testing/whole_bulletin.h"

namespace {

// Every entry of the scheme holds a number of its own (entry k is 100 + k,
// and the margin a negative one), so a line that takes the wrong entry, or
// the right entries in the wrong order, shows in the bytes.
Config make_config(const char* title, const char* footer_label, const char* header_text,
                   const char* trailer_text) {
  Config config = config_with_texts(title, footer_label, header_text, trailer_text);
  config.colour_code[MARGIN_BACKGROUND] = -100;
  // A three-number sequence takes an attribute entry, the foreground entry after it, and entry 1,
  // the frame background, last. The outer frame's top and left edges use entries 2 and 3, which
  // gives 102;103;101 in the lines below.
  for (int k = 1; k < COLOUR_CODE_COUNT; k++) config.colour_code[k] = static_cast<int16_t>(100 + k);
  return config;
}

// The count is passed apart from the names, so a test can ask for a large footer number without
// adding any names.
std::string write_bulletin(const Config& config, const std::vector<std::string>& names,
                           uint32_t donor_count) {
  return write_whole_bulletin<AnsiBulletin>(config, names, donor_count);
}

std::string spaces(int count) { return std::string(count, ' '); }
std::string rule(int count) { return std::string(count, '\xC4'); }

// The expected lines, written out from the bulletin's literals with the
// scheme above filled in and every LF stored as CR LF.
const std::string UP = "\033[A\033[79C";

// The only line without UP, so it starts wherever the header text left the cursor. It paints 79
// columns; column 80 of each row is left for the line that follows.
const std::string H1 = "\033[-100m" + spaces(79) + "\033[40m\r\n";
// After CR LF, UP returns to column 80 of the row above. The first of the four spaces fills that
// cell, and the other three wrap into columns 1 to 3 of the new row, which puts the corner in
// column 4. The rule covers columns 5 to 75, the right corner is in 76 and the margin in 77 to 79.
const std::string H2 = UP + "\033[-100m    \033[102;103;101m\xDA" + rule(71) +
                       "\033[104;105;101m\xBF\033[-100m   \033[40m\r\n";
// From here down to F5, ESC[2C steps over columns 77 and 78 without painting them, and the single
// margin space lands in column 79.
const std::string H3 = UP + "\033[-100m    \033[102;103;101m\xB3  \033[106;107;101m\xDA" +
                       rule(65) +
                       "\033[108;109;101m\xBF  \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
std::string h4(int left, const std::string& title, int right) {
  return UP + "\033[-100m    \033[102;103;101m\xB3  \033[106;107;101m\xB3\033[122;123;101m" +
         spaces(left) + title + spaces(right) +
         "\033[108;109;101m\xB3  \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
}
const std::string H5 =
    UP + "\033[-100m    \033[102;103;101m\xB3  \033[106;107;101m\xC0\033[108;109;101m" + rule(65) +
    "\xD9  \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
const std::string H6 = UP + "\033[-100m    \033[102;103;101m\xB3 \033[110;111;101m\xDA" + rule(32) +
                       "\033[112;113;101m\xBF \033[114;115;101m\xDA" + rule(32) +
                       "\033[116;117;101m\xBF \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
// Left half of a name row, without a line end, so n2 or F0 must follow it. The two runs of spaces
// and the name must add up to 30 columns; an odd space goes to the right, as with "Ann": 27 spare,
// 13 before and 14 after.
std::string n1(int left, const std::string& name, int right) {
  return UP + "\033[-100m    \033[102;103;101m\xB3 \033[110;111;101m\xB3 \033[124;125;101m" +
         spaces(left) + name + spaces(right) + " ";
}
std::string n2(int left, const std::string& name, int right) {
  return "\033[112;113;101m\xB3 \033[114;115;101m\xB3 \033[126;127;101m" + spaces(left) + name +
         spaces(right) +
         " \033[116;117;101m\xB3 \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
}
// Closes a row whose right box has no name. Its 32 spaces stay in the colours of the box's left
// edge (114;115); the right-name colours 126;127 are not sent, unlike in n2 with an empty name.
const std::string F0 = "\033[112;113;101m\xB3 \033[114;115;101m\xB3" + spaces(32) +
                       "\033[116;117;101m\xB3 \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
const std::string F1 =
    UP + "\033[-100m    \033[102;103;101m\xB3 \033[110;111;101m\xC0\033[112;113;101m" + rule(32) +
    "\xD9 \033[114;115;101m\xC0\033[116;117;101m" + rule(32) +
    "\xD9 \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
const std::string F2 = UP + "\033[-100m    \033[102;103;101m\xB3  \033[118;119;101m\xDA" +
                       rule(65) +
                       "\033[120;121;101m\xBF  \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
std::string f3(int left, const std::string& footer, int right) {
  return UP + "\033[-100m    \033[102;103;101m\xB3  \033[118;119;101m\xB3\033[128;129;101m" +
         spaces(left) + footer + spaces(right) +
         "\033[120;121;101m\xB3  \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
}
const std::string F4 =
    UP + "\033[-100m    \033[102;103;101m\xB3  \033[118;119;101m\xC0\033[120;121;101m" + rule(65) +
    "\xD9  \033[104;105;101m\xB3\033[2C\033[-100m \033[40m\r\n";
const std::string F5 = UP + "\033[-100m    \033[102;103;101m\xC0\033[104;105;101m" + rule(71) +
                       "\xD9\033[2C\033[-100m \033[40m\r\n";
// One of the ten spaces finishes the row above and nine fill columns 1 to 9. The cursor then
// stands in column 10, and moving 69 to the right puts the last space in column 79.
const std::string F6 = UP + "\033[-100m" + spaces(10) + "\033[69C \033[40m\r\n";
// One space completes the F6 row and 79 start the last row, whose column 80 is painted by F8.
const std::string F7 = UP + "\033[-100m" + spaces(80) + "\033[40m\r\n";
const std::string F8 = UP + "\033[-100m \033[40m\r\n";

// "Our Donators" is 12 characters: 26 spaces before it, 27 after.
const std::string HEADING = H1 + H2 + H3 + h4(26, "Our Donators", 27) + H5 + H6;
// Strings at namespace scope are initialised from top to bottom, so these joins must stay below
// the pieces they copy.
const std::string FOOTER_TOP = F1 + F2;
const std::string FOOTER_BOTTOM = F4 + F5 + F6 + F7 + F8;

const std::string NAME_30 = "Bartholomew Fitzgerald-Hawkins";

TEST(AnsiBulletin, WritesTheWholeFileForEachNameCount) {
  struct Case {
    const char* shows;
    std::vector<std::string> names;
    std::string body;  // the lines between the heading and the footer box
    std::string footer_row;
  };
  // The footer text is the count, a space and "Donators" (8): 10 columns
  // for a one-digit count, 27 spaces before and 28 after.
  const Case cases[] = {
      {"no donators: the name box bottoms follow their tops at once",
       {},
       "",
       f3(27, "0 Donators", 28)},
      {"one donator: the row is closed with an empty right box",
       {"Ann"},
       n1(13, "Ann", 14) + F0,
       f3(27, "1 Donators", 28)},
      {"two donators make one full row and no empty half",
       {"Ann", "Robert Smith"},
       n1(13, "Ann", 14) + n2(9, "Robert Smith", 9),
       f3(27, "2 Donators", 28)},
      {"five donators: two full rows, then a left name and an empty half; "
       "an empty name gets two runs of 15, a 30-character name none",
       {"A", "", NAME_30, "Bo", "Cy"},
       n1(14, "A", 15) + n2(15, "", 15) + n1(0, NAME_30, 0) + n2(14, "Bo", 14) + n1(14, "Cy", 14) +
           F0,
       f3(27, "5 Donators", 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config = make_config("Our Donators", "Donators", "NONE\n", "NONE\n");
    std::string expected = HEADING + c.body + FOOTER_TOP + c.footer_row + FOOTER_BOTTOM;
    EXPECT_EQ(write_bulletin(config, c.names, static_cast<uint32_t>(c.names.size())), expected);
  }
}

// The title field is 65 columns wide, so no padding is left on either side, yet the colour change
// before the title is still expected.
TEST(AnsiBulletin, TitleOfSixtyFiveCharactersFillsItsFieldWithoutSpaces) {
  const std::string title(65, 'T');
  Config config = make_config(title.c_str(), "Donators", "NONE\n", "NONE\n");
  std::string expected = H1 + H2 + H3 + h4(0, title, 0) + H5 + H6 + FOOTER_TOP +
                         f3(27, "0 Donators", 28) + FOOTER_BOTTOM;
  EXPECT_EQ(write_bulletin(config, {}, 0), expected);
}

TEST(AnsiBulletin, TenThousandDonatorsTakeAFiveDigitCount) {
  std::vector<std::string> names(10000, "Ann");
  std::string rows;
  // An even number of names fills both halves of all 5000 rows, so F0 does not appear.
  for (int row = 0; row < 5000; row++) rows += n1(13, "Ann", 14) + n2(13, "Ann", 14);
  // "10000 Donators" is 14 columns: 25 spaces before, 26 after.
  Config config = make_config("Our Donators", "Donators", "NONE\n", "NONE\n");
  std::string expected = HEADING + rows + FOOTER_TOP + f3(25, "10000 Donators", 26) + FOOTER_BOTTOM;
  EXPECT_EQ(write_bulletin(config, names, 10000), expected);
}

TEST(AnsiBulletin, FooterFillsSixtyFiveColumnsForEveryCountWidth) {
  // 59 is the longest label that fits whole beside five digits: 5 + 1 + 59 = 65. Each further
  // digit costs the label one character at its end, while the count is kept in full.
  const std::string label_59(59, 'L');
  struct Case {
    const char* shows;
    uint32_t donor_count;
    std::string footer_label;
    std::string footer_row;
  };
  const Case cases[] = {
      {"an empty label: 31 spaces, the digit and its space, 32 spaces", 0, "", f3(31, "0 ", 32)},
      {"four digits", 9999, "Donators", f3(26, "9999 Donators", 26)},
      {"five digits and a 59-character label: no spaces", 65535, label_59,
       f3(0, "65535 " + label_59, 0)},
      {"six digits: the label gives up its last character", 100000, label_59,
       f3(0, "100000 " + label_59.substr(0, 58), 0)},
      {"the largest count: the label keeps 54 characters", 4294967295u, label_59,
       f3(0, "4294967295 " + label_59.substr(0, 54), 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config = make_config("Our Donators", c.footer_label.c_str(), "NONE\n", "NONE\n");
    std::string expected = HEADING + FOOTER_TOP + c.footer_row + FOOTER_BOTTOM;
    // No names are added whatever the count, so the heading runs straight into the bottoms of the
    // name boxes.
    EXPECT_EQ(write_bulletin(config, {}, c.donor_count), expected);
  }
}

TEST(AnsiBulletin, HeaderAndTrailerStandAroundTheBulletinUnlessNone) {
  struct Case {
    const char* shows;
    const char* header_text;
    const char* trailer_text;
    std::string before;  // what comes ahead of H1
    std::string after;   // what follows F8
  };
  const Case cases[] = {
      {"both NONE with their line ends: the file is H1 to F8 and has no reset", "NONE\n", "NONE\n",
       "", ""},
      {"NONE in other cases and without a line end counts too", "nOnE", "None", "", ""},
      {"texts with line ends stand on lines of their own; the reset follows the trailer",
       "Thanks to all!\n", "See you online.\n", "Thanks to all!\r\n", "See you online.\r\n\033[0m"},
      {"texts without line ends run on into H1 and into the reset", "Thanks", "Bye", "Thanks",
       "Bye\033[0m"},
      {"an empty header writes nothing; an empty trailer still gets its reset", "", "", "",
       "\033[0m"},
      {"NONE with a blank after it is a text", "NONE \n", "NONE \n", "NONE \r\n",
       "NONE \r\n\033[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config = make_config("Our Donators", "Donators", c.header_text, c.trailer_text);
    // H1 does not move the cursor first, so a header without a line end shares its row. The reset
    // belongs to the trailer: it is expected even after an empty one, but not after NONE.
    std::string expected =
        c.before + HEADING + FOOTER_TOP + f3(27, "0 Donators", 28) + FOOTER_BOTTOM + c.after;
    EXPECT_EQ(write_bulletin(config, {}, 0), expected);
  }
}

TEST(AnsiBulletin, ColourNumbersGoOutAsConfigured) {
  // The writer does not judge the numbers: the extremes of 16 bits and 0
  // are written in signed decimal where they stand.
  Config config = make_config("Our Donators", "Donators", "NONE\n", "NONE\n");
  config.colour_code[MARGIN_BACKGROUND] = -32768;
  config.colour_code[FRAME_BACKGROUND] = 32767;
  config.colour_code[OUTER_FRAME_TOP_LEFT_ATTRIBUTE] = 0;
  const std::string first_rows = "\033[-32768m" + spaces(79) + "\033[40m\r\n" + UP +
                                 "\033[-32768m    \033[0;103;32767m\xDA" + rule(71) +
                                 "\033[104;105;32767m\xBF\033[-32768m   \033[40m\r\n";
  std::string bytes = write_bulletin(config, {}, 0);
  // Only the first two rows are compared, which is enough to show all three changed entries. If
  // the output were shorter, substr would return less and the comparison would fail.
  EXPECT_EQ(bytes.substr(0, first_rows.size()), first_rows);

  // Every entry at its longest, -32768, in a whole name row: both halves
  // hold every number in full.
  for (int16_t& code : config.colour_code) code = -32768;
  // With all entries equal, one string serves for the eight three-number sequences of a full row:
  // three in the left half and five in the right.
  const std::string pair = "\033[-32768;-32768;-32768m";
  const std::string name_row = UP + "\033[-32768m    " + pair + "\xB3 " + pair + "\xB3 " + pair +
                               spaces(13) + "Ann" + spaces(14) + " " + pair + "\xB3 " + pair +
                               "\xB3 " + pair + spaces(14) + "Bo" + spaces(14) + " " + pair +
                               "\xB3 " + pair + "\xB3\033[2C\033[-32768m \033[40m\r\n";
  bytes = write_bulletin(config, {"Ann", "Bo"}, 2);
  // The row is searched for because the heading, also lengthened by these numbers, comes before
  // it.
  EXPECT_NE(bytes.find(name_row), std::string::npos);
}

}  // namespace
