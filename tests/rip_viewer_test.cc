// The RIP pictures held against an independent RIP viewer: the RIP bulletin
// of each of five boards, drawn page by page, agrees pixel by pixel with
// the viewer's pictures of the same bytes, kept as fixtures in
// tests/fixtures/riptermjs/ (see the README there), and its hot keys show
// in their own colour in both.
//
// Run with KELDARAN_RIP_BOARDS_OUT=DIR, the test writes each board's
// bulletin to DIR/NAME.rip instead, for tools/make_rip_fixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "picture/rip_scene.h"
#include "testing/boards.h"
#include "testing/program_run.h"

namespace {

using namespace run_harness;

// The digest the fixtures keep of the bulletin they were drawn from:
// 64-bit FNV-1a.
uint64_t digest_of(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The viewer's pictures of one bulletin, as a fixture holds them.
struct Fixture {
  size_t bulletin_bytes = 0;
  uint64_t digest = 0;
  std::vector<ScreenPicture> pages;
  std::string error;  // why the fixture could not be read; empty when it was
};

// Reads a fixture: header lines, then "page N" and the page's 350 rows.
// A row is "=" (the row above again) or runs of one colour: a letter, a
// for palette index 0 to p for 15, then the run's length in decimal, or
// none for 1.
Fixture read_fixture(const std::string& text) {
  Fixture fixture;
  std::istringstream lines(text);
  std::string line;
  int page_count = -1;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("viewer ", 0) == 0) continue;
    unsigned long long bytes = 0, digest = 0;
    if (sscanf(line.c_str(), "bulletin %llu bytes, fnv1a64 %llx", &bytes, &digest) == 2) {
      fixture.bulletin_bytes = bytes;
      fixture.digest = digest;
    } else if (sscanf(line.c_str(), "pages %d", &page_count) == 1) {
    } else if (line.rfind("page ", 0) == 0) {
      ScreenPicture page;
      for (int y = 0; y < SCREEN_HEIGHT; y++) {
        if (!std::getline(lines, line)) {
          fixture.error = "page " + std::to_string(fixture.pages.size() + 1) + " ends early";
          return fixture;
        }
        uint8_t* row = &page.pixels[static_cast<size_t>(y) * SCREEN_WIDTH];
        if (line == "=" && y > 0) {
          std::copy(row - SCREEN_WIDTH, row, row);
          continue;
        }
        int x = 0;
        for (size_t at = 0; at < line.size();) {
          int colour = line[at++] - 'a';
          int length = 0;
          while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            length = length * 10 + (line[at++] - '0');
          }
          if (length == 0) length = 1;
          if (colour < 0 || colour >= EGA_COLOUR_COUNT || x + length > SCREEN_WIDTH) break;
          std::fill_n(row + x, length, static_cast<uint8_t>(colour));
          x += length;
        }
        if (x != SCREEN_WIDTH) {
          fixture.error = "row " + std::to_string(y) + " of page " +
                          std::to_string(fixture.pages.size() + 1) + " is not 640 pixels";
          return fixture;
        }
      }
      fixture.pages.push_back(page);
    }
  }
  if (page_count < 1 || static_cast<size_t>(page_count) != fixture.pages.size()) {
    fixture.error = "it does not hold the pages it says it holds";
  }
  return fixture;
}

// The text window of every RIP bulletin: rows 36 to 42 of the 8 x 8 text
// screen. The viewer prints the page-break byte there as the glyph of
// 0x10, one row for each page break before, in the window's first column;
// the pictures take the byte for the end of a page and print nothing.
constexpr int TEXT_WINDOW_TOP = 36 * 8;
constexpr int TEXT_WINDOW_ROWS = 7;

// Whether (x, y) of page |page| (from 0) is left out of the comparison:
// the cells where the viewer printed a page break.
bool masked(int page, int x, int y) {
  int breaks = std::min(page, TEXT_WINDOW_ROWS);
  return x < 8 && y >= TEXT_WINDOW_TOP && y < TEXT_WINDOW_TOP + 8 * breaks;
}

// The cells of the command buttons' hot keys, E of <E>nter, N of
// <N>on-Stop and S of <S>top, worked out by hand from their buttons: each
// label centred on the middle of its button, rounded down.
struct Cell {
  int x, y;
  const char* what;
};
constexpr Cell HOT_KEY_CELLS[] = {
    {84, 257, "E of <E>nter"}, {278, 257, "N of <N>on-Stop"}, {499, 257, "S of <S>top"}};
// The colour the command buttons' style gives their hot keys: yellow.
constexpr int HOT_KEY_COLOUR = 14;

// The hot key's cell shows the hot-key colour and no other colour but the
// button's face (the pixel above the cell); the cell before it, '<', shows
// the label's colour and no hot-key colour.
void expect_hot_keys(const ScreenPicture& page, int label_colour, const std::string& where) {
  for (const Cell& cell : HOT_KEY_CELLS) {
    int face = page.at(cell.x, cell.y - 1);
    int hot = 0, other = 0, before_label = 0, before_hot = 0;
    for (int row = 0; row < 8; row++) {
      for (int column = 0; column < 8; column++) {
        int colour = page.at(cell.x + column, cell.y + row);
        hot += colour == HOT_KEY_COLOUR;
        other += colour != HOT_KEY_COLOUR && colour != face;
        int before = page.at(cell.x - 8 + column, cell.y + row);
        before_label += before == label_colour;
        before_hot += before == HOT_KEY_COLOUR;
      }
    }
    EXPECT_GE(hot, 10) << where << ", " << cell.what;
    EXPECT_EQ(other, 0) << where << ", " << cell.what;
    EXPECT_GE(before_label, 5) << where << ", the '<' before the " << cell.what;
    EXPECT_EQ(before_hot, 0) << where << ", the '<' before the " << cell.what;
  }
}

struct BoardCase {
  const char* name;  // of the fixture
  int pages;
  int command_label_colour;  // the colour of the command buttons' labels
  // Prepares the board; its RIP bulletin is then at |*rip_path|.
  std::function<void(Board* board, std::string* rip_path)> prepare;
};

// The names of 29 donators, each longer than the 30 characters a name
// field shows, of the widest glyphs.
std::string long_names() {
  std::string users;
  for (int n = 1; n <= 29; n++) {
    char name[64];
    snprintf(name, sizeof name, "%02d WWMMWWMMWWMMWWMMWWMMWWMMWWMMWWMM", n);
    users += user_record(name, 0, n);
  }
  return users;
}

// A user list naming every printable byte of code page 437, 0x20 to 0xFF,
// 28 to a name, in the generator's \xHH escapes.
std::string every_printable_byte() {
  std::string list;
  for (int byte = 0x20; byte <= 0xFF; byte++) {
    char escape[8];
    snprintf(escape, sizeof escape, "\\x%02X", byte);
    list += escape;
    if ((byte - 0x20) % 28 == 27) list += "|0|5\n";
  }
  return list;
}

const BoardCase BOARDS[] = {
    {"example", 2, 15,
     [](Board* board, std::string* rip_path) {
       ASSERT_TRUE(make_example_board(board->dir, example_config()));
       *rip_path = "out/DONORS.RIP";
     }},
    {"long_names", 3, 15,
     [](Board* board, std::string* rip_path) {
       board->write_inputs(long_names());
       *rip_path = board->bulletin(2);
     }},
    {"every_byte", 1, 15,
     [](Board* board, std::string* rip_path) {
       board->write_inputs("");
       ASSERT_TRUE(make_user_file(board->dir, board->config.user_file, every_printable_byte()));
       *rip_path = board->bulletin(2);
     }},
    {"one_donator", 1, 15,
     [](Board* board, std::string* rip_path) {
       board->write_inputs(many_donators(1));
       *rip_path = board->bulletin(2);
     }},
    // Backgrounds green and blue; of the fourteen foregrounds no two
    // alike where they meet, the command labels light cyan (1;36).
    {"palette", 2, 11,
     [](Board* board, std::string* rip_path) {
       board->config.colours = {42, 44, 0,  31, 0,  33, 0,  35, 0,  36, 0,  37, 1,  31, 1,
                                34, 1,  32, 1,  36, 1,  35, 1,  36, 0,  32, 0,  35, 0,  36};
       board->write_inputs(many_donators(20));
       *rip_path = board->bulletin(2);
     }},
};

// The least share of the pixels left in that must agree on each page.
constexpr double AGREEMENT_MIN = 0.99;

class RipViewer : public testing::TestWithParam<BoardCase> {};

TEST_P(RipViewer, EveryPageAgreesWithTheViewersPicture) {
  const BoardCase& board_case = GetParam();
  Board board;
  std::string rip_path;
  board_case.prepare(&board, &rip_path);
  if (HasFatalFailure()) return;
  RunResult run = board.run();
  ASSERT_TRUE(exited_with(run, 0)) << run.describe() << run.errors;
  const std::string bulletin = board.dir.read(rip_path);
  ASSERT_FALSE(bulletin.empty());
  if (const char* out = getenv("KELDARAN_RIP_BOARDS_OUT")) {
    std::ofstream(std::string(out) + "/" + board_case.name + ".rip", std::ios::binary) << bulletin;
    return;
  }

  const std::string fixture_path =
      std::string("tests/fixtures/riptermjs/") + board_case.name + ".txt";
  Fixture fixture = read_fixture(read_source(fixture_path));
  ASSERT_EQ(fixture.error, "") << fixture_path << " cannot be read";
  char digest[17];
  snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(digest_of(bulletin)));
  ASSERT_TRUE(fixture.digest == digest_of(bulletin) && fixture.bulletin_bytes == bulletin.size())
      << fixture_path << " was drawn from another bulletin than this board now gives ("
      << bulletin.size() << " bytes, fnv1a64 " << digest
      << "): the bulletin has changed, so the fixtures are stale; check the change, then "
         "remake them with tools/make_rip_fixtures.py";

  RipScene scene = draw_rip_scene(bulletin);
  EXPECT_TRUE(scene.reports.empty()) << scene.reports[0].line << ": " << scene.reports[0].what;
  ASSERT_EQ(scene.pages.size(), static_cast<size_t>(board_case.pages));
  ASSERT_EQ(fixture.pages.size(), scene.pages.size());
  for (size_t page = 0; page < scene.pages.size(); page++) {
    std::string where = std::string(board_case.name) + ", page " + std::to_string(page + 1);
    int compared = 0, agree = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
      for (int x = 0; x < SCREEN_WIDTH; x++) {
        if (masked(static_cast<int>(page), x, y)) continue;
        compared++;
        agree += scene.pages[page].at(x, y) == fixture.pages[page].at(x, y);
      }
    }
    double share = static_cast<double>(agree) / compared;
    printf("%s: %d of %d pixels agree (%.3f %%)\n", where.c_str(), agree, compared, 100 * share);
    EXPECT_GE(share, AGREEMENT_MIN) << where;
    expect_hot_keys(scene.pages[page], board_case.command_label_colour, where + ", ours");
    expect_hot_keys(fixture.pages[page], board_case.command_label_colour, where + ", the viewer's");
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, RipViewer, testing::ValuesIn(BOARDS),
                         [](const testing::TestParamInfo<BoardCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
