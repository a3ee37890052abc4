// Pictures of a RIP bulletin's pages, written to files: what --preview=rip
// and --show of a .RIP file call.
#ifndef KELDARAN_PICTURE_RIP_PICTURES_H_
#define KELDARAN_PICTURE_RIP_PICTURES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/rip_scene.h"
#include "platform/messages.h"

// The pages of a RIP bulletin drawn when the command line does not say:
// the first RIP_PAGES_DRAWN, so that a file of thousands of pages does not
// fill the current directory.
constexpr size_t RIP_PAGES_DRAWN = 50;

// The pages drawn, from 1: |first| to |last| (SIZE_MAX for all of them).
struct PageRange {
  size_t first = 1;
  size_t last = RIP_PAGES_DRAWN;
  bool asked = false;  // given with --pages, rather than the default
};

// The pictures of one RIP bulletin, drawn as its bytes are read (in blocks
// of any size) and each written as soon as its page ends, so that one page
// is held whatever the size of the file. Every page is counted; those of
// |pages| are written, "|stem|-page" n "." PICTURE_FILE_EXTENSION in the
// current directory, over a file of that name.
class RipPictures {
 public:
  // |rip_path| names the bulletin in what is told and must stay live.
  RipPictures(const char* rip_path, const std::string& stem, const PageRange& pages);
  ~RipPictures();
  RipPictures(const RipPictures&) = delete;
  RipPictures& operator=(const RipPictures&) = delete;

  // The next bytes of the file. False after a picture could not be
  // written: the caller stops reading and calls finish().
  bool feed(const char* data, size_t size);
  // After the last block, or a failure (of feed() or the caller's read:
  // |complete| false, then the pages are not told as counted): adds to
  // |text| a line for each picture written ("out/DONORS.RIP, page 1:
  // DONORS-page1.png"), and to |messages| each thing the pictures leave out,
  // a failure, and one line that says how many pages the bulletin has,
  // which were drawn and where. False after a failure, or when none of the
  // pages asked for is in the file.
  bool finish(bool complete, std::string* text, Messages* messages);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The pictures of the whole RIP bulletin |bytes| at once, as RipPictures
// draws them: the pages |pages|, named for |stem| (name_pictures).
bool draw_rip_pictures(const std::string& bytes, const char* rip_path, const std::string& stem,
                       const PageRange& pages, std::string* text, Messages* messages);

#endif  // KELDARAN_PICTURE_RIP_PICTURES_H_
