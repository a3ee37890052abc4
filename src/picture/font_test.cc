// The glyph tables against sheets of what the terminals' own fonts draw:
// ansilove's IBM VGA 8 x 16 font for the text screens, RIPtermJS's 8 x 8
// font for RIP text (src/picture/testdata/, made by
// tools/make_font_sheets.py); and the notices of those tables' sources,
// which NOTICE must carry word for word.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture/font_8x16.h"
#include "picture/font_8x8.h"

namespace {

// The 256 glyphs of a plain PBM sheet 128 pixels wide, a 16 x 16 grid of
// cells 8 wide and |height| high, code 0x00 at the top left: glyph[code][row],
// bit 7 the left column. Empty, with a failure added, when it cannot be read.
std::vector<std::vector<uint8_t>> read_sheet(const std::string& name, int height) {
  std::ifstream file(std::string(KELDARAN_SOURCE_DIR) + "/src/picture/testdata/" + name,
                     std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string tokens;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') tokens += line + "\n";
  }
  std::istringstream in(tokens);
  std::string magic;
  int width = 0, rows = 0;
  in >> magic >> width >> rows;
  std::string bits;
  for (char c; in.get(c);) {
    if (c == '0' || c == '1') bits += c;
  }
  if (magic != "P1" || width != 128 || rows != 16 * height ||
      bits.size() != static_cast<size_t>(width * rows)) {
    ADD_FAILURE() << name << " is not a plain PBM sheet 128 x " << 16 * height;
    return {};
  }
  std::vector<std::vector<uint8_t>> glyphs(256, std::vector<uint8_t>(height));
  for (int code = 0; code < 256; code++) {
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < 8; x++) {
        size_t at = static_cast<size_t>((code / 16 * height + y) * width + code % 16 * 8 + x);
        if (bits[at] == '1') glyphs[code][y] |= 0x80 >> x;
      }
    }
  }
  return glyphs;
}

// A glyph's rows as # and . , the table's beside the sheet's.
std::string both(const uint8_t* table, const std::vector<uint8_t>& sheet) {
  std::string out = "table     sheet\n";
  for (size_t y = 0; y < sheet.size(); y++) {
    for (int x = 0; x < 8; x++) out += table[y] & (0x80 >> x) ? '#' : '.';
    out += "  ";
    for (int x = 0; x < 8; x++) out += sheet[y] & (0x80 >> x) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// Every code's glyph in |table| is the sheet's, but for the codes of
// |differ|, which are told apart in the sheet and must stay so: the list
// is exactly where the two fonts disagree.
void expect_table_is_sheet(const uint8_t* table, int height, const std::string& sheet_name,
                           const std::set<int>& differ) {
  std::vector<std::vector<uint8_t>> sheet = read_sheet(sheet_name, height);
  ASSERT_EQ(sheet.size(), 256u);
  for (int code = 0; code < 256; code++) {
    const uint8_t* glyph = table + code * height;
    bool same = std::vector<uint8_t>(glyph, glyph + height) == sheet[code];
    if (differ.count(code)) {
      EXPECT_FALSE(same) << sheet_name << ": 0x" << std::hex << code
                         << " is listed as drawn otherwise but is the same";
    } else {
      EXPECT_TRUE(same) << sheet_name << ": 0x" << std::hex << code << " differs\n"
                        << both(glyph, sheet[code]);
    }
  }
}

TEST(FontTest, The8x16TableIsAnsilovesVgaFontOnEveryCode) {
  // The table is libansilove's own font (tools/make_font.py): no code may
  // differ from what ansilove draws.
  expect_table_is_sheet(&FONT_8X16[0][0], 16, "ansilove_8x16.pbm", {});
}

TEST(FontTest, The8x8TableIsRipTermJsFontButForLineFeedAndCarriageReturn) {
  // RIPtermJS's sheet leaves 0x0A and 0x0D blank; the table has the BIOS
  // font's glyphs there, as a PC draws those codes.
  std::vector<std::vector<uint8_t>> sheet = read_sheet("riptermjs_8x8.pbm", 8);
  ASSERT_EQ(sheet.size(), 256u);
  EXPECT_EQ(sheet[0x0A], std::vector<uint8_t>(8));
  EXPECT_EQ(sheet[0x0D], std::vector<uint8_t>(8));
  expect_table_is_sheet(&FONT_8X8[0][0], 8, "riptermjs_8x8.pbm", {0x0A, 0x0D});
}

// The text of a file of the source tree; empty, with a failure added, when
// it cannot be read.
std::string read_tree_file(const std::string& name) {
  std::ifstream file(std::string(KELDARAN_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (text.empty()) ADD_FAILURE() << "cannot read " << name;
  return text;
}

// The notice a generated table's header quotes: the comment lines after the
// one ending "under this notice:", each without its "//   ", up to the first
// line that is no comment.
std::string quoted_notice(const std::string& source) {
  const std::string intro = "under this notice:\n//\n";
  size_t at = source.find(intro);
  if (at == std::string::npos) return "";
  at += intro.size();
  std::string notice;
  while (source.compare(at, 2, "//") == 0) {
    size_t end = source.find('\n', at);
    std::string line = source.substr(at + 2, end - at - 2);
    notice += (line.size() > 3 ? line.substr(3) : "") + "\n";
    at = end + 1;
  }
  return notice;
}

TEST(FontTest, NoticeCarriesOurLicenceAndBothFontSourcesNotices) {
  // NOTICE goes into the Windows zip, whose documentation must carry the
  // notices of the tables it draws with, as the Debian copyright file does.
  std::string notice = read_tree_file("NOTICE");
  std::string licence = read_tree_file("LICENSE");
  ASSERT_FALSE(licence.empty());
  EXPECT_NE(notice.find(licence), std::string::npos) << "NOTICE lacks LICENSE";
  for (const char* table : {"src/picture/font_8x16.cc", "src/picture/font_8x8.cc"}) {
    std::string quoted = quoted_notice(read_tree_file(table));
    EXPECT_GT(quoted.size(), 500u) << table << " quotes no notice";
    EXPECT_NE(notice.find(quoted), std::string::npos) << "NOTICE lacks the notice of " << table;
  }
  EXPECT_NE(notice.find("Frederic Cambus"), std::string::npos);
  EXPECT_NE(notice.find("Redistributions in binary form must reproduce"), std::string::npos);
}

}  // namespace
