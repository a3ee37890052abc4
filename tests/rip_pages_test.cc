// The pictures --show writes of RIP bulletins and of bulletins that share a
// name: how many pages are drawn, what is told, the memory a large RIP file
// takes, and that no two pictures of one command take one name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "testing/program_run.h"

namespace {

using namespace run_harness;

// The build's own form of picture: PNG, or SVG where the build has no
// libpng (Windows, some cross builds).
const std::string EXTENSION = std::string(".") + PICTURE_FILE_EXTENSION;

// A RIP bulletin of |pages| pages: a bar on the first, a page break line
// before each other.
std::string rip_of_pages(int pages) {
  std::string scene = "!|*|B00001010\r\n";
  for (int page = 1; page < pages; page++) scene += "\x10\n";
  return scene;
}

// The pictures in |dir|'s top directory, sorted.
std::vector<std::string> pictures_in(const RunDirectory& dir) {
  std::vector<std::string> pictures;
  for (const std::string& entry : dir.entries()) {
    if (entry.find('/') == std::string::npos && entry.size() > EXTENSION.size() &&
        entry.compare(entry.size() - EXTENSION.size(), EXTENSION.size(), EXTENSION) == 0) {
      pictures.push_back(entry.substr(0, entry.size() - EXTENSION.size()));
    }
  }
  return pictures;
}

std::vector<std::string> pages_of(const std::string& stem, int first, int last) {
  std::vector<std::string> names;
  for (int page = first; page <= last; page++)
    names.push_back(stem + "-page" + std::to_string(page));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RipPages, ABulletinOfThousandsOfPagesDrawsTheFirstFiftyAndCountsThemAll) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    int first, last;   // the pages drawn (none when first > last)
    std::string told;  // a line of standard error holds it
  };
  const Case cases[] = {
      {{"--show", "X.RIP"},
       0,
       1,
       50,
       "X.RIP: 7000 pages; pictures of the first 50 only, in the current directory: "
       "X-page1" +
           EXTENSION + " to X-page50" + EXTENSION + " (--pages=51-100 or --pages=all"},
      {{"--show", "--picture", "--pages=6990-7005", "X.RIP"},
       0,
       6990,
       7000,
       "X.RIP: 7000 pages; pictures of pages 6990 to 7000, in the current directory: "
       "X-page6990" +
           EXTENSION + " to X-page7000" + EXTENSION + "; pages 7001 to 7005 are not in it"},
      {{"--show", "--pages=7001", "X.RIP"},
       1,
       1,
       0,
       "X.RIP: 7000 pages; page 7001 is not in it, so no picture was drawn"},
      {{"--show", "--pages=1-2-3", "X.RIP"}, 2, 1, 0, "--pages takes N, N-M or all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments.back());
    RunDirectory dir;
    dir.write("X.RIP", rip_of_pages(7000));
    RunResult result = run_built_keldaran(dir, c.arguments);
    EXPECT_TRUE(exited_with(result, c.status)) << result.describe() << result.errors;
    EXPECT_TRUE(result.has_line_holding(c.told)) << result.errors;
    EXPECT_EQ(pictures_in(dir), pages_of("X", c.first, c.last));
  }
}

// Far larger than the address space it is given, a RIP bulletin is read in
// blocks and drawn a page at a time.
TEST(RipPages, ALargeBulletinIsDrawnInTheMemoryOfAPage) {
#if KELDARAN_ADDRESS_SANITIZED
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
  RunDirectory dir;
  std::string page = "!|c0E|B00001010|1K\r\nSome text on the page\r\n\x10\r\n";
  std::string block;
  while (block.size() < (1 << 20)) block += page;
  std::string scene;
  for (int i = 0; i < 96; i++) scene += block;  // 96 MiB
  dir.write("BIG.RIP", scene);
  size_t pages = scene.size() / page.size() + 1;
  scene.clear();
  RunOptions options;
  options.arguments = {"--show", "BIG.RIP"};
  options.address_space_limit = 64LL << 20;
  RunResult result = run_program(dir, options);
  EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
  EXPECT_TRUE(result.has_line_holding("BIG.RIP: " + std::to_string(pages) +
                                      " pages; pictures of the first 50 only"))
      << result.errors;
  EXPECT_EQ(pictures_in(dir), pages_of("BIG", 1, 50));
}

// Bulletins of one name in two folders, and the same bulletin twice: each
// picture of one command has a name of its own.
TEST(RipPages, BulletinsOfOneNameGetPicturesOfTheirOwn) {
  struct Case {
    const char* shows;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> pictures;
    std::string told;  // a line of standard error holds it, when not empty
  };
  const Case cases[] = {
      {"two ANSI bulletins of one name",
       {"--show", "--picture", "a/DONORS.ANS", "b/DONORS.ANS", "c/OTHER.ANS"},
       0,
       {"OTHER.ANS", "a-DONORS.ANS", "b-DONORS.ANS"},
       ""},
      {"two RIP bulletins of one name, without --picture",
       {"--show", "a/X.RIP", "b/X.RIP"},
       0,
       {"a-X-page1", "a-X-page2", "b-X-page1", "b-X-page2"},
       "b/X.RIP: 2 pages; pictures of them all, in the current directory: b-X-page1"},
      {"the same bulletin twice",
       {"--show", "--picture", "a/DONORS.ANS", "./a/DONORS.ANS"},
       0,
       {"DONORS.ANS"},
       "\"./a/DONORS.ANS\" is given twice; its pictures are drawn once"},
      {"names that still meet: the later is refused",
       {"--show", "--picture", "a/b/DONORS.ANS", "a-b/DONORS.ANS"},
       1,
       {"a-b-DONORS.ANS"},
       "\"a-b/DONORS.ANS\" is not drawn: its pictures would take the names of those of "
       "\"a/b/DONORS.ANS\""},
      {"without --picture the text bulletins write nothing",
       {"--show", "a/DONORS.ANS", "b/DONORS.ANS"},
       0,
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    RunDirectory dir;
    for (const char* folder : {"a", "b", "c", "a/b", "a-b"}) dir.make_directory(folder);
    for (const char* ansi : {"a/DONORS.ANS", "b/DONORS.ANS", "a/b/DONORS.ANS", "a-b/DONORS.ANS"}) {
      dir.write(ansi, std::string("\x1b[1;33m") + ansi + "\r\n");
    }
    dir.write("c/OTHER.ANS", "Other\r\n");
    dir.write("a/X.RIP", rip_of_pages(2));
    dir.write("b/X.RIP", "!|*|S0102|B00001010\r\n\x10\r\n");
    RunResult result = run_built_keldaran(dir, c.arguments);
    EXPECT_TRUE(exited_with(result, c.status)) << result.describe() << result.errors;
    EXPECT_EQ(pictures_in(dir), c.pictures);
    if (!c.told.empty()) {
      EXPECT_TRUE(result.has_line_holding(c.told)) << result.errors;
    }
    // Two pictures of one name would be one picture of two: the pictures
    // of the two RIP bulletins differ as the bulletins do.
    if (c.pictures.size() == 4) {
      EXPECT_NE(dir.read("a-X-page1" + EXTENSION), dir.read("b-X-page1" + EXTENSION));
    }
  }
}

}  // namespace
