// What a caller's RIPscrip 1.54 terminal shows of a RIP bulletin: its
// commands drawn onto the 640 x 350 screen of an EGA card, one picture for
// each page the caller sees.
#ifndef KELDARAN_PICTURE_RIP_SCENE_H_
#define KELDARAN_PICTURE_RIP_SCENE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 350;
constexpr int EGA_COLOUR_COUNT = 16;

// A picture of a screen: a palette index, 0 to 15, for each pixel, row by
// row from the top left. That of a RIP terminal is 640 x 350.
struct ScreenPicture {
  int width = SCREEN_WIDTH;
  int height = SCREEN_HEIGHT;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);

  ScreenPicture() = default;
  ScreenPicture(int picture_width, int picture_height)
      : width(picture_width),
        height(picture_height),
        pixels(static_cast<size_t>(picture_width) * picture_height, 0) {}
  uint8_t at(int x, int y) const { return pixels[y * width + x]; }
};

struct EgaColour {
  uint8_t red, green, blue;
};

// The 16 colours of the EGA palette a RIP terminal starts with, by palette
// index: black, blue, green, cyan, red, magenta, brown, light grey, dark
// grey, light blue, light green, light cyan, light red, light magenta,
// yellow, white.
extern const EgaColour EGA_PALETTE[EGA_COLOUR_COUNT];

// Something of the scene that the pictures leave out, and why.
struct SceneReport {
  int line;          // the line of the file it is on, from 1
  std::string what;  // "command |Q is not one this renderer draws", ...
};

struct RipScene {
  // The screen as the caller sees it when each page ends: at each page
  // break (a 0x10 byte outside the command lines, before what follows it is
  // drawn) and at the end of the file. Never empty.
  std::vector<ScreenPicture> pages;
  // At most SCENE_REPORTS_MAX + 1.
  std::vector<SceneReport> reports;
};

// Draws the whole RIP file |bytes|, as a terminal does on its way through
// it. It draws the commands a bulletin uses as the format defines them:
// reset windows (*), text window (w), write mode (W), line style (=), fill
// style (S), bar (B), colour (c), line (L), font style (Y), kill mouse
// fields (1K), button style (1B), button (1U) and no-more (#). Text outside
// command lines goes into the text window in the 8 x 8 font. Every other
// command, and any setting or button effect the pictures do not show, is
// left out and reported, never drawn by a guess.
RipScene draw_rip_scene(const std::string& bytes);

// Called with each page as it ends; false stops the drawing there.
using PageSink = std::function<bool(const ScreenPicture& page)>;

// The longest command line drawn, its continuation lines included: one
// longer is reported and left out, so that a file of one endless line is
// read in the memory of a page.
constexpr size_t COMMAND_LINE_MAX = size_t{1} << 20;

// draw_rip_scene for a file read in blocks: each page is handed to
// |on_page| as soon as it ends rather than kept, and only the command line
// under way is held, so that a scene of any size takes the memory of one
// page. Pages 1 to |last_drawn_page| are drawn; those after it are only
// counted (pages_ended() tells how many there are), and what they leave out
// is not reported. |reports| must outlive the drawer.
class RipPageDrawer {
 public:
  RipPageDrawer(PageSink on_page, std::vector<SceneReport>* reports,
                size_t last_drawn_page = SIZE_MAX);
  ~RipPageDrawer();
  RipPageDrawer(const RipPageDrawer&) = delete;
  RipPageDrawer& operator=(const RipPageDrawer&) = delete;

  // The next |size| bytes of the file; a line may go on in the next block.
  // False once |on_page| has stopped the drawing.
  bool feed(const char* data, size_t size);
  // After the last block: ends the last page (the end of the file ends a
  // page). False when |on_page| stopped the drawing.
  bool finish();
  // The pages ended so far, drawn or only counted.
  size_t pages_ended() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// draw_rip_scene, handing each page to |on_page| as soon as it ends rather
// than keeping it, so that a scene of many pages takes the memory of one.
// False when |on_page| stopped it.
bool draw_rip_pages(const std::string& bytes, const PageSink& on_page,
                    std::vector<SceneReport>* reports);

// The reports kept of one scene; past them one more says how many more
// there were, so that a file of anything else gives a few lines.
constexpr size_t SCENE_REPORTS_MAX = 50;

#endif  // KELDARAN_PICTURE_RIP_SCENE_H_
