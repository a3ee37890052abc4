// This build, which has no libpng, writes its pictures as SVG.
#include "picture/picture_file.h"

const char PICTURE_FILE_EXTENSION[] = "svg";

bool encode_picture(const ScreenPicture& picture, std::string* bytes, std::string*) {
  encode_svg(picture, bytes);
  return true;
}
