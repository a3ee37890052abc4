// Fuzzes the drawing of a RIP scene on arbitrary file bytes, as --show of
// any .RIP file meets them. Checks that every page is a whole 640 x 350
// screen of palette indices, that there is a page for each page break and
// one at the end, and that the reports stay few, each on a line of the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "picture/rip_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t pages = 0;
  std::vector<SceneReport> reports;
  bool drawn = draw_rip_pages(
      bytes,
      [&pages](const ScreenPicture& page) {
        FUZZ_CHECK(page.width == SCREEN_WIDTH && page.height == SCREEN_HEIGHT);
        FUZZ_CHECK(page.pixels.size() == static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
        FUZZ_CHECK(std::all_of(page.pixels.begin(), page.pixels.end(),
                               [](uint8_t pixel) { return pixel < EGA_COLOUR_COUNT; }));
        pages++;
        return true;
      },
      &reports);
  FUZZ_CHECK(drawn);
  // A page break is a 0x10 byte on a line that is no command line.
  size_t lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
  FUZZ_CHECK(pages >= 1 && pages <= static_cast<size_t>(std::count(bytes.begin(), bytes.end(),
                                                                    '\x10')) + 1);
  FUZZ_CHECK(reports.size() <= SCENE_REPORTS_MAX + 1);
  for (const SceneReport& report : reports) {
    FUZZ_CHECK(report.line >= 1 && static_cast<size_t>(report.line) <= lines);
    FUZZ_CHECK(!report.what.empty());
  }
  return 0;
}
