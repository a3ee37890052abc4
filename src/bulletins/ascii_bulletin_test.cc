/*
 * Holds the bytes AsciiBulletin writes against rows put together by hand. make_config and
 * write_bulletin turn a title, a label, names and a count into one output string, while the row
 * constants and row functions build the expected string from literal space counts, so centre_pad's
 * arithmetic is tested against numbers it did not produce. The cases of whole_file_cases serve two
 * tests, one for the exact bytes and one for the line widths. The header and trailer test reuses a
 * fixed body and varies only what stands around it.
 */
#include "bulletins/ascii_bulletin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/whole_bulletin.h"

namespace {

// The default texts make begin and finish skip the header and trailer, so a case that leaves them
// out starts at H1 and ends with F5.
Config make_config(const std::string& title, const std::string& footer_label,
                   const std::string& header_text = "NONE\n",
                   const std::string& trailer_text = "NONE\n") {
  return config_with_texts(title, footer_label, header_text, trailer_text);
}

// |donor_count| is passed apart from |names| and need not match their number: finish prints the
// count it is given, so a ten-digit footer can be tested without adding a name.
std::string write_bulletin(const Config& config, const std::vector<std::string>& names,
                           uint32_t donor_count) {
  return write_whole_bulletin<AsciiBulletin>(config, names, donor_count);
}

std::string spaces(int count) { return std::string(count, ' '); }
// One byte stands for one column in code page 437, so a string's size is also its width on screen.
std::string rule(int count) { return std::string(count, '\xC4'); }

// The expected rows, written out from the bulletin's literals with every LF
// stored as CR LF. The space counts around a text are worked out by hand in
// each case below.
const std::string H1 = "   \xDA" + rule(71) + "\xBF\r\n";
const std::string H2 = "   \xB3  \xDA" + rule(65) + "\xBF  \xB3\r\n";
// |left|, the title and |right| must add up to 65; with 7 columns of frame before them and 4
// after, the row is 76 wide.
std::string title_row(int left, const std::string& title, int right) {
  return "   \xB3  \xB3" + spaces(left) + title + spaces(right) + "\xB3  \xB3\r\n";
}
const std::string H4 = "   \xB3  \xC0" + rule(65) + "\xD9  \xB3\r\n";
const std::string H5 = "   \xB3 \xDA" + rule(32) + "\xBF \xDA" + rule(32) + "\xBF \xB3\r\n";
// Each name with its two pads fills 30 columns: 7 + 30 + 5 + 30 + 4 = 76.
std::string name_row(int left1, const std::string& name1, int right1, int left2,
                     const std::string& name2, int right2) {
  return "   \xB3 \xB3 " + spaces(left1) + name1 + spaces(right1) + " \xB3 \xB3 " + spaces(left2) +
         name2 + spaces(right2) + " \xB3 \xB3\r\n";
}
// A last row with only a left name: the right box is blank.
std::string half_row(int left, const std::string& name, int right) {
  // The blank box takes 32 spaces, not 30, because the one-space margins beside the name field are
  // blank too: 7 + 30 + 4 + 32 + 3 = 76.
  return "   \xB3 \xB3 " + spaces(left) + name + spaces(right) + " \xB3 \xB3" + spaces(32) +
         "\xB3 \xB3\r\n";
}
const std::string F1 = "   \xB3 \xC0" + rule(32) + "\xD9 \xC0" + rule(32) + "\xD9 \xB3\r\n";
const std::string F2 = "   \xB3  \xDA" + rule(65) + "\xBF  \xB3\r\n";
// The space after the count is there even when the label is empty, so the pads share 65 less the
// digits, one space and the label: 24 + 1 + 1 + 14 + 25 = 65.
std::string footer_row(int left, const std::string& count, const std::string& label, int right) {
  return "   \xB3  \xB3" + spaces(left) + count + " " + label + spaces(right) + "\xB3  \xB3\r\n";
}
const std::string F4 = "   \xB3  \xC0" + rule(65) + "\xD9  \xB3\r\n";
const std::string F5 = "   \xC0" + rule(71) + "\xD9\r\n";

// "OUR DONATORS" is 12 columns: 53 spare, 26 before and 27 after.
const std::string TITLE = "OUR DONATORS";
// Strings at namespace scope are constructed from top to bottom within a file, so this must stay
// below the rows and TITLE; above them it would read strings that do not exist yet.
const std::string TITLE_ROWS = H1 + H2 + title_row(26, TITLE, 27) + H4 + H5;
// 14 columns; with a one-digit count the footer text is 16: 24 before, 25
// after. With two digits it is 17: 24 and 24.
const std::string LABEL = "Donators found";

// Six runs of ten letters and five more: exactly the width of the title field, so both pads are
// empty.
const std::string TITLE_65 = "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJKLMNO";
const std::string NAME_30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
// 59 columns, a space and five digits make 65, so a sixth digit is the first to cost the label a
// column.
const std::string LABEL_59 = "Donators who keep this board running, thank you, all of you";

// Names of 6 columns: 12 spaces on each side.
std::string numbered_name(int number) {
  // The leading zero keeps names 1 to 99 at 6 columns; from 100 on they would have 7 and the pads
  // of 12 would be wrong.
  return "NAME" + std::string(number < 10 ? "0" : "") + std::to_string(number);
}
std::vector<std::string> numbered_names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; i++) names.push_back(numbered_name(i));
  return names;
}
std::string numbered_rows(int count) {
  std::string rows;
  // Takes the names in pairs. For 15 the last pair is 13 and 14, which makes 7 rows, and the name
  // left over gets a half row; for 16 the last pair is 15 and 16.
  for (int i = 1; i + 1 <= count; i += 2) {
    rows += name_row(12, numbered_name(i), 12, 12, numbered_name(i + 1), 12);
  }
  if (count % 2 == 1) rows += half_row(12, numbered_name(count), 12);
  return rows;
}

// |expected| runs from H1 to the line end of F5, as these cases have neither header nor trailer.
struct WholeFileCase {
  const char* shows;
  std::string title;
  std::string footer_label;
  std::vector<std::string> names;
  uint32_t donor_count;
  std::string expected;
};

// Pads come from the spare columns, halved, with an odd one on the right: ANN leaves 27 of 30, so
// 13 and 14. In the footer 10000 and its space take 6 columns and the label 14, which leaves 45,
// so 22 and 23. Counts of six and ten digits leave 58 and 54 columns for the label.
std::vector<WholeFileCase> whole_file_cases() {
  return {
      {"no donators: the name boxes close at once; the footer holds 0",
       TITLE,
       LABEL,
       {},
       0,
       TITLE_ROWS + F1 + F2 + footer_row(24, "0", LABEL, 25) + F4 + F5},
      {"one donator: a left name and a blank right box",
       TITLE,
       LABEL,
       {"ANN"},
       1,
       TITLE_ROWS + half_row(13, "ANN", 14) + F1 + F2 + footer_row(24, "1", LABEL, 25) + F4 + F5},
      {"two donators make one full row",
       TITLE,
       LABEL,
       {"ANN", "BOB"},
       2,
       TITLE_ROWS + name_row(13, "ANN", 14, 13, "BOB", 14) + F1 + F2 +
           footer_row(24, "2", LABEL, 25) + F4 + F5},
      {"three donators: a full row, then CAROLINE alone",
       TITLE,
       LABEL,
       {"ANN", "BOB", "CAROLINE"},
       3,
       TITLE_ROWS + name_row(13, "ANN", 14, 13, "BOB", 14) + half_row(11, "CAROLINE", 11) + F1 +
           F2 + footer_row(24, "3", LABEL, 25) + F4 + F5},
      {"15 donators: 8 rows, the last with a blank right box", TITLE, LABEL, numbered_names(15), 15,
       TITLE_ROWS + numbered_rows(15) + F1 + F2 + footer_row(24, "15", LABEL, 24) + F4 + F5},
      {"16 donators: 8 full rows", TITLE, LABEL, numbered_names(16), 16,
       TITLE_ROWS + numbered_rows(16) + F1 + F2 + footer_row(24, "16", LABEL, 24) + F4 + F5},
      {"a 65-column title and a 30-column name fill their fields; an empty name is all spaces",
       TITLE_65,
       LABEL,
       {NAME_30, ""},
       2,
       H1 + H2 + title_row(0, TITLE_65, 0) + H4 + H5 + name_row(0, NAME_30, 0, 15, "", 15) + F1 +
           F2 + footer_row(24, "2", LABEL, 25) + F4 + F5},
      {"an empty title: 32 spaces before, 33 after; an empty label",
       "",
       "",
       {},
       0,
       H1 + H2 + title_row(32, "", 33) + H4 + H5 + F1 + F2 + footer_row(31, "0", "", 32) + F4 + F5},
      {"10000 donators: five digits, 22 before and 23 after",
       TITLE,
       LABEL,
       {},
       10000,
       TITLE_ROWS + F1 + F2 + footer_row(22, "10000", LABEL, 23) + F4 + F5},
      {"65535 donators beside a 59-column label fill the field exactly",
       TITLE,
       LABEL_59,
       {},
       65535,
       TITLE_ROWS + F1 + F2 + footer_row(0, "65535", LABEL_59, 0) + F4 + F5},
      {"65536 donators still leave room for the whole 59-column label",
       TITLE,
       LABEL_59,
       {},
       65536,
       TITLE_ROWS + F1 + F2 + footer_row(0, "65536", LABEL_59, 0) + F4 + F5},
      {"100000 donators: the label loses its last column, the count stays whole",
       TITLE,
       LABEL_59,
       {},
       100000,
       TITLE_ROWS + F1 + F2 + footer_row(0, "100000", LABEL_59.substr(0, 58), 0) + F4 + F5},
      {"the largest count: ten digits beside 54 columns of the label",
       TITLE,
       LABEL_59,
       {},
       4294967295u,
       TITLE_ROWS + F1 + F2 + footer_row(0, "4294967295", LABEL_59.substr(0, 54), 0) + F4 + F5},
  };
}

TEST(AsciiBulletinTest, WritesWholeFiles) {
  for (const WholeFileCase& c : whole_file_cases()) {
    // A failed EXPECT_EQ does not stop the loop, so the trace is what tells which case a failure
    // belongs to.
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(write_bulletin(make_config(c.title, c.footer_label), c.names, c.donor_count),
              c.expected);
  }
}

// Splits |bytes| at CR LF and checks that each line is 76 columns with no
// other CR or LF in it, and that the bytes end with a line end.
void expect_rows_of_76(const std::string& bytes) {
  // ASSERT leaves the function here: with fewer than 2 bytes the subtraction below would wrap
  // round and substr would throw.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  size_t start = 0;
  int row = 1;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // Going on without a line end would make end + 2 wrap from npos to 1, and the loop would start
    // again near the front.
    ASSERT_NE(end, std::string::npos) << "row " << row << " has no line end";
    std::string line = bytes.substr(start, end - start);
    EXPECT_EQ(line.size(), 76u) << "row " << row;
    // Catches a CR written twice: in CR CR LF the split falls at the second CR, so the first is
    // still in |line|.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "row " << row;
    start = end + 2;
    row++;
  }
}

// Measures the output without the expected strings, so a column miscounted both in the bulletin's
// literals and in the rows above still shows.
TEST(AsciiBulletinTest, EveryRowIs76Columns) {
  for (const WholeFileCase& c : whole_file_cases()) {
    SCOPED_TRACE(c.shows);
    expect_rows_of_76(write_bulletin(make_config(c.title, c.footer_label), c.names, c.donor_count));
  }
}

// The bulletin without donators, less any header and trailer.
const std::string BODY = TITLE_ROWS + F1 + F2 + footer_row(24, "0", LABEL, 25) + F4 + F5;

TEST(AsciiBulletinTest, WritesHeaderAndTrailerAsStored) {
  struct Case {
    const char* shows;
    std::string header_text;
    std::string trailer_text;
    std::string before;  // expected bytes ahead of H1
    std::string after;   // expected bytes behind F5's line end
  };
  // The writer adds no line end of its own to either text. "Welcome" without one therefore shares
  // a line with H1, and "Goodbye" without one leaves the file with no final CR LF.
  const Case cases[] = {
      {"NONE with its line end writes nothing", "NONE\n", "NONE\n", "", ""},
      {"NONE in mixed case without a line end writes nothing", "nOnE", "None", "", ""},
      {"NONE in lower case with a line end writes nothing", "none\n", "noNE\n", "", ""},
      {"a text with its line end stands on its own line", "Welcome, callers\n", "Goodbye\n",
       "Welcome, callers\r\n", "Goodbye\r\n"},
      {"a header without a line end runs into H1; a trailer without one ends the file", "Welcome",
       "Goodbye", "Welcome", "Goodbye"},
      {"every LF inside a text becomes CR LF", "Line one\nLine two\n", "One\nTwo",
       "Line one\r\nLine two\r\n", "One\r\nTwo"},
      {"an empty text writes nothing", "", "", "", ""},
      {"a word that is only close to NONE is written", "NONES\n", "NON\n", "NONES\r\n", "NON\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::string bytes =
        write_bulletin(make_config(TITLE, LABEL, c.header_text, c.trailer_text), {}, 0);
    EXPECT_EQ(bytes, c.before + BODY + c.after);
    // Between header and trailer the rows keep their width.
    if (bytes.size() >= c.before.size() + c.after.size()) {
      // The texts are cut off first, since "Welcome" in front of H1 would make that row 83
      // columns. The size test above keeps the unsigned subtraction from wrapping when the
      // comparison has already failed on a short output.
      expect_rows_of_76(
          bytes.substr(c.before.size(), bytes.size() - c.before.size() - c.after.size()));
    }
  }
}

}  // namespace
