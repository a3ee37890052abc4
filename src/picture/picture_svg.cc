// The SVG form of a picture: a black screen, and on it one rectangle for
// each stretch of one colour that runs down from row to row unchanged.
#include <map>
#include <tuple>

#include "picture/picture_file.h"
#include "platform/format_text.h"

namespace {

struct Stretch {
  int x, width, colour;
  bool operator<(const Stretch& other) const {
    return std::tie(x, width, colour) < std::tie(other.x, other.width, other.colour);
  }
};

void write_rectangle(const Stretch& stretch, int top, int height, std::string* bytes) {
  const EgaColour& colour = EGA_PALETTE[stretch.colour];
  *bytes +=
      format_text("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%02x%02x%02x\"/>\n",
                  stretch.x, top, stretch.width, height, colour.red, colour.green, colour.blue);
}

}  // namespace

void encode_svg(const ScreenPicture& picture, std::string* bytes) {
  bytes->clear();
  // clang-format off
  *bytes += format_text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
                        picture.width, picture.height, picture.width, picture.height);
  // clang-format on
  *bytes += format_text("<rect width=\"%d\" height=\"%d\" fill=\"#000000\"/>\n", picture.width,
                        picture.height);
  // The stretches of the rows above that go on in this one, by where each
  // began.
  std::map<Stretch, int> open;
  for (int y = 0; y <= picture.height; y++) {
    std::map<Stretch, int> still_open;
    for (int x = 0; y < picture.height && x < picture.width;) {
      int colour = picture.at(x, y);
      int end = x;
      while (end < picture.width && picture.at(end, y) == colour) end++;
      Stretch stretch = {x, end - x, colour};
      x = end;
      if (colour == 0) continue;
      auto found = open.find(stretch);
      if (found != open.end()) {
        still_open[stretch] = found->second;
        open.erase(found);
      } else {
        still_open[stretch] = y;
      }
    }
    for (const auto& [stretch, top] : open) write_rectangle(stretch, top, y - top, bytes);
    open.swap(still_open);
  }
  *bytes += "</svg>\n";
}
