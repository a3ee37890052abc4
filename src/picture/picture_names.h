// The names one command gives the pictures of its inputs, in the current
// directory, so that no two of its pictures ever share a name.
#ifndef KELDARAN_PICTURE_PICTURE_NAMES_H_
#define KELDARAN_PICTURE_PICTURE_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

// One bulletin a command draws as pictures: a RIP bulletin as a picture of
// each page ("DONORS-page1.png"), an ANSI or ASCII one as one picture of
// its text screen ("DONORS.ANS.png").
struct PictureInput {
  const char* path;
  bool rip;
};

// What an input's pictures are named for, or why it gets none.
struct PictureStem {
  // Its pictures' names without "-page" n and the extension (RIP), or
  // without the extension (text); empty when it is not drawn.
  std::string stem;
  // The same path as an input before it: drawn once, under that name.
  bool repeated = false;
  // The path of an input before it whose pictures' names its pictures
  // would take: it is not drawn.
  std::string clashes_with;
};

// The stems of |inputs|, in their order. Each is named for its file name
// ("out/DONORS.ANS" gives "DONORS.ANS", "out/DONORS.RIP" gives "DONORS");
// where two inputs have one file name, in any case of letters (the current
// directory may take names in any case as one), each is named for its whole
// path, its folders joined by "-" ("a/DONORS.ANS" gives "a-DONORS.ANS"),
// a drive, "." and empty folders left out. An input whose pictures would
// still take a name that one before it takes (in any case of letters; for
// RIP pages, any of pages |first_page| to |last_page|) clashes with it, and
// an input given again by the same path is a repeat.
std::vector<PictureStem> name_pictures(const std::vector<PictureInput>& inputs, size_t first_page,
                                       size_t last_page);

#endif  // KELDARAN_PICTURE_PICTURE_NAMES_H_
