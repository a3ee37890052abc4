// The glyph tables against sheets of what the terminals' own fonts draw:
// ansilove's IBM VGA 8 x 16 font for the text screens, RIPtermJS's 8 x 8
// font for RIP text (src/picture/testdata/, made by
// tools/make_font_sheets.py).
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

TEST(FontTest, The8x16TableIsAnsilovesVgaFontButForTheBiosFontsOwnDesigns) {
  // The VGA BIOS font the table comes from draws these in shapes of its own
  // (the zero and the M a column wider, for two); tools/make_font.py says
  // why the table keeps them.
  const std::set<int> BIOS_DESIGNS = {
      0x1D, 0x30, 0x4D, 0x54, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x60, 0x66, 0x6D, 0x76, 0x77,
      0x78, 0x7C, 0x7E, 0x80, 0x87, 0x8F, 0x90, 0x91, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7,
      0xAB, 0xAC, 0xE3, 0xE4, 0xE6, 0xE8, 0xE9, 0xF1, 0xF5, 0xF6, 0xFA, 0xFC, 0xFD, 0xFE};
  expect_table_is_sheet(&FONT_8X16[0][0], 16, "ansilove_8x16.pbm", BIOS_DESIGNS);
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

}  // namespace
