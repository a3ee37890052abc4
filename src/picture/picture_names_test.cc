/*
 * Passes small lists of inputs to name_pictures and compares the names that come out, input by
 * input. names_of turns each result into one short string, so that a case can show stems, repeats
 * and clashes side by side. The order within a list matters: the earlier input keeps its name, and
 * the later one is the repeat or the clash.
 */
#include "picture/picture_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// How each input of one command is named: its stem, "=" for a repeat, or
// "x PATH" for a clash with PATH.
std::vector<std::string> names_of(const std::vector<PictureInput>& inputs, size_t first = 1,
                                  size_t last = 50) {
  std::vector<std::string> names;
  for (const PictureStem& stem : name_pictures(inputs, first, last)) {
    // A repeat and a clash both leave the stem empty, so they are asked about before it.
    names.push_back(stem.repeated                ? "="
                    : !stem.clashes_with.empty() ? "x " + stem.clashes_with
                                                 : stem.stem);
  }
  return names;
}

TEST(PictureNames, NoTwoInputsOfOneCommandShareAName) {
  struct Case {
    const char* shows;
    std::vector<PictureInput> inputs;
    std::vector<std::string> names;
  };
  // File names are compared without regard to case but paths with it, so a/X.RIP and a/x.rip are
  // no repeat: both get their folder, and a-X then clashes with a-x. X-page7 falls within pages 1
  // to 50 of X; X-page51 lies beyond them, and X-page07 is no page's name because of its leading
  // zero. "out/" gives "bulletin" because its empty file name takes the place of the folder.
  const Case cases[] = {
      {"each named for its file name",
       {{"out/DONORS.ANS", false}, {"out/DONORS.ASC", false}, {"C:\\BBS\\DONORS.RIP", true}},
       {"DONORS.ANS", "DONORS.ASC", "DONORS"}},
      {"one file name in two folders: each carries its folders",
       {{"a/DONORS.ANS", false}, {"b/DONORS.ANS", false}, {"DONORS.ASC", false}},
       {"a-DONORS.ANS", "b-DONORS.ANS", "DONORS.ASC"}},
      {"RIP bulletins too, and a file without a folder keeps its name",
       {{"a/X.RIP", true}, {"./b//X.RIP", true}, {"X.RIP", true}, {"/bbs/c/X.rip", true}},
       {"a-X", "b-X", "X", "bbs-c-X"}},
      {"file names that differ only in case are one",
       {{"a/donors.ans", false}, {"b/DONORS.ANS", false}},
       {"a-donors.ans", "b-DONORS.ANS"}},
      {"the same path twice, however spelled, is drawn once",
       {{"a/X.ANS", false}, {"./a/X.ANS", false}, {"b/X.ANS", false}},
       {"a-X.ANS", "=", "b-X.ANS"}},
      {"folders joined by - that still meet: the later is refused",
       {{"a-b/X.ANS", false}, {"a/b/X.ANS", false}},
       {"a-b-X.ANS", "x a-b/X.ANS"}},
      {"a folder name met by the file name of another input",
       {{"a/X.ANS", false}, {"b/X.ANS", false}, {"a-X.ANS", false}},
       {"a-X.ANS", "b-X.ANS", "x a/X.ANS"}},
      {"one folder, two cases: the later is refused",
       {{"a/X.RIP", true}, {"a/x.rip", true}},
       {"a-X", "x a/X.RIP"}},
      {"a text picture named as a RIP page drawn",
       {{"X.RIP", true}, {"X-page7", false}, {"X-page51", false}, {"X-page07", false}},
       {"X", "x X.RIP", "X-page51", "X-page07"}},
      {"a RIP page drawn named as a text picture before it",
       {{"x-PAGE2", false}, {"X.RIP", true}},
       {"x-PAGE2", "x x-PAGE2"}},
      {"names of nothing",
       {{"out/", false}, {"a/.RIP", true}, {"", true}},
       {"bulletin", ".RIP", "RIP"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_of(c.inputs), c.names) << c.shows;
  }
  // The pages asked for decide which text pictures meet them.
  EXPECT_EQ(names_of({{"X.RIP", true}, {"X-page51", false}}, 51, 100),
            (std::vector<std::string>{"X", "x X.RIP"}));
}

// A RIP bulletin alone: its pictures go into the current directory, named
// for its file name without the folders and the extension.
TEST(PictureNames, ARipBulletinsPicturesAreNamedForItsFileName) {
  struct Case {
    const char* rip_path;
    const char* prefix;
  };
  for (Case test : {Case{"out/DONORS.RIP", "DONORS"}, Case{"C:\\BBS\\GFILES\\DONORS.RIP", "DONORS"},
                    Case{"DONORS", "DONORS"}, Case{"a.b/.RIP", ".RIP"}, Case{"out/", "RIP"}}) {
    // An input alone shares its file name with no other, so its folders are left out.
    EXPECT_EQ(names_of({{test.rip_path, true}}), std::vector<std::string>{test.prefix})
        << test.rip_path;
  }
}

}  // namespace
