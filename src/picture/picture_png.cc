// The PNG form of a picture, through libpng.
#include <png.h>

#include <csetjmp>

#include "picture/picture_file.h"

namespace {

// What the callbacks work on, given to libpng as both its I/O pointer and its error pointer. It
// borrows the caller's strings and must last as long as the writer.
struct PngOutput {
  std::string* bytes;
  std::string* error;
};

// libpng hands over the encoded bytes in pieces, in file order, so appending them builds the whole
// image in memory.
void append_bytes(png_structp png, png_bytep data, size_t size) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  output->bytes->append(reinterpret_cast<const char*>(data), size);
}

void flush_nothing(png_structp) {}

// libpng's error handler must not return. The message is stored first, because the jump goes
// straight to the setjmp in encode_png, which frees the writer and returns false.
void keep_error(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  *output->error = std::string("libpng: ") + message;
  png_longjmp(png, 1);
}

// Given so that libpng does not print its warnings to stderr.
void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

bool encode_png(const ScreenPicture& picture, std::string* bytes, std::string* error) {
  bytes->clear();
  PngOutput output = {bytes, error};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, keep_error, ignore_warning);
  if (png == nullptr) {
    *error = "libpng: cannot make a PNG writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "libpng: cannot make a PNG writer";
    return false;
  }
  // Every libpng call below returns here when it fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &output, append_bytes, flush_nothing);
  png_set_IHDR(png, info, picture.width, picture.height, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[EGA_COLOUR_COUNT];
  for (int i = 0; i < EGA_COLOUR_COUNT; i++) {
    palette[i] = {EGA_PALETTE[i].red, EGA_PALETTE[i].green, EGA_PALETTE[i].blue};
  }
  png_set_PLTE(png, info, palette, EGA_COLOUR_COUNT);
  // The header and palette must be set before this call, and the rows can follow only after it.
  png_write_info(png, info);
  // One palette index a byte here; libpng packs two into each byte.
  png_set_packing(png);
  for (int y = 0; y < picture.height; y++) {
    // The cast makes the row's offset a size_t product instead of an int one.
    png_write_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
