// This build writes its pictures as PNG.
#include "picture/picture_file.h"

const char PICTURE_FILE_EXTENSION[] = "png";

bool encode_picture(const ScreenPicture& picture, std::string* bytes, std::string* error) {
  return encode_png(picture, bytes, error);
}
