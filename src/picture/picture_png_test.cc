#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "picture/rip_pictures.h"

namespace {

// Decodes |png| with libpng into the palette indices of |picture|, which
// has the size the image must have, checking that the palette is the EGA
// one.
bool decode_png(const std::string& png, ScreenPicture* picture) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  EXPECT_EQ(image.width, static_cast<png_uint_32>(picture->width));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(picture->height));
  EXPECT_EQ(image.colormap_entries, static_cast<png_uint_32>(EGA_COLOUR_COUNT));
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> colour_map(PNG_IMAGE_COLORMAP_SIZE(image));
  if (image.width != static_cast<png_uint_32>(picture->width) ||
      image.height != static_cast<png_uint_32>(picture->height)) {
    png_image_free(&image);
    return false;
  }
  if (!png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, colour_map.data())) {
    return false;
  }
  for (int i = 0; i < EGA_COLOUR_COUNT; i++) {
    EXPECT_EQ(colour_map[3 * i], EGA_PALETTE[i].red) << "palette entry " << i;
    EXPECT_EQ(colour_map[3 * i + 1], EGA_PALETTE[i].green) << "palette entry " << i;
    EXPECT_EQ(colour_map[3 * i + 2], EGA_PALETTE[i].blue) << "palette entry " << i;
  }
  return true;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PicturePng, APngReadBackWithLibpngEqualsThePicture) {
  // The RIP screen, and a text screen of 22 rows of the 8 x 16 font.
  for (int height : {350, 352}) {
    ScreenPicture picture(640, height);
    for (size_t i = 0; i < picture.pixels.size(); i++) {
      picture.pixels[i] = static_cast<uint8_t>((i / 7 + i / 640) % EGA_COLOUR_COUNT);
    }
    std::string png, error;
    ASSERT_TRUE(encode_png(picture, &png, &error)) << error;
    ScreenPicture back(640, height);
    ASSERT_TRUE(decode_png(png, &back)) << height;
    EXPECT_TRUE(back.pixels == picture.pixels) << height;
  }
}

// libpng is opened when the first picture is made: on a system without it
// the picture fails with a reason that names the library, and nothing is
// made of it.
TEST(PicturePng, AMissingLibpngIsToldByName) {
  ScreenPicture picture(8, 8);
  std::string png, error;
  EXPECT_FALSE(encode_png_through("libkeldaran-no-such-png.so.16", picture, &png, &error));
  EXPECT_EQ(error.find("libpng, which writes the PNG pictures, cannot be loaded "
                       "(libkeldaran-no-such-png.so.16): "),
            0u)
      << error;
}

TEST(PicturePng, EachPageOfARipFileIsWrittenToItsOwnFile) {
  std::string prefix = testing::TempDir() + "keldaran-picture-test";
  // Two pages: a bar in colour 4, a page break, a bar in colour 2 over it.
  const std::string SCENE = "!|*|S0104|B00001010\r\n\x10\r\n!|S0102|B00000505\r\n";
  const std::vector<std::string> written = {prefix + "-page1.png", prefix + "-page2.png"};
  std::string text;
  Messages messages;
  ASSERT_TRUE(draw_rip_pictures(SCENE, "X.RIP", prefix, PageRange(), &text, &messages))
      << messages.text();
  EXPECT_EQ(text, "X.RIP, page 1: " + written[0] + "\nX.RIP, page 2: " + written[1] + "\n");
  // Nothing left out: the one line told is how many pages were drawn.
  EXPECT_EQ(messages.text(),
            "keldaran: X.RIP: 2 pages; pictures of them all, in the current "
            "directory: " +
                written[0] + " to " + written[1] + "\n");
  RipScene scene = draw_rip_scene(SCENE);
  for (size_t page = 0; page < written.size(); page++) {
    ScreenPicture back;
    ASSERT_TRUE(decode_png(file_bytes(written[page]), &back)) << written[page];
    EXPECT_TRUE(back.pixels == scene.pages[page].pixels) << written[page];
    std::remove(written[page].c_str());
  }
  EXPECT_EQ(scene.pages[0].at(5, 5), 4);
  EXPECT_EQ(scene.pages[1].at(5, 5), 2);
  EXPECT_EQ(scene.pages[1].at(20, 20), 4);

  // A directory that is not there: the reason, and nothing written.
  text.clear();
  Messages failed;
  EXPECT_FALSE(
      draw_rip_pictures(SCENE, "X.RIP", prefix + "-missing/x", PageRange(), &text, &failed));
  EXPECT_NE(failed.text().find("cannot write the picture \"" + prefix + "-missing/x-page1.png\""),
            std::string::npos)
      << failed.text();
  EXPECT_TRUE(text.empty());
}

}  // namespace
