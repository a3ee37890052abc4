// The PNG form of a picture, through libpng, which the program opens itself
// the first time it makes a picture.
#include <png.h>

#include <csetjmp>

#include "picture/picture_file.h"
#include "platform/shared_library.h"

// # makes text of its argument without expanding it, so the second macro is there to expand it
// first. Used directly, this one would put the word PNG_LIBPNG_VER_SONUM into the library's name
// instead of its number.
#define KELDARAN_TEXT_OF(value) #value
#define KELDARAN_NUMBER_TEXT(value) KELDARAN_TEXT_OF(value)

const char PNG_SHARED_LIBRARY[] = "libpng" KELDARAN_NUMBER_TEXT(
    PNG_LIBPNG_VER_DLLNUM) ".so." KELDARAN_NUMBER_TEXT(PNG_LIBPNG_VER_SONUM);

namespace {

// The libpng calls the encoder makes, found in the opened library.
struct Libpng {
  // decltype takes the types from png.h without calling or linking the functions, so the compiler
  // still checks the arguments of calls made through these pointers.
  decltype(&png_create_write_struct) create_write_struct;
  decltype(&png_create_info_struct) create_info_struct;
  decltype(&png_destroy_write_struct) destroy_write_struct;
  decltype(&png_set_longjmp_fn) set_longjmp_fn;
  decltype(&png_longjmp) longjmp;
  decltype(&png_set_write_fn) set_write_fn;
  decltype(&png_get_io_ptr) get_io_ptr;
  decltype(&png_get_error_ptr) get_error_ptr;
  decltype(&png_set_IHDR) set_IHDR;
  decltype(&png_set_PLTE) set_PLTE;
  decltype(&png_write_info) write_info;
  decltype(&png_set_packing) set_packing;
  decltype(&png_write_row) write_row;
  decltype(&png_write_end) write_end;
};

// |Function| is deduced from the field that |function| points to. The cast cannot be checked, so
// |name| must be the function that the field was declared from.
template <typename Function>
bool find(void* library, const char* name, Function* function, std::string* error) {
  std::string reason;
  void* address = shared_library_symbol(library, name, &reason);
  if (address == nullptr) {
    *error = std::string("libpng: ") + name + ": " + reason;
    return false;
  }
  *function = reinterpret_cast<Function>(address);
  return true;
}

bool load_libpng(const char* name, Libpng* png, std::string* error) {
  std::string reason;
  void* library = open_shared_library(name, &reason);
  if (library == nullptr) {
    *error = std::string("libpng, which writes the PNG pictures, cannot be loaded (") + name +
             "): " + reason;
    return false;
  }
  // Stops at the first function that is not found, with its name in |error|; |png| is then only
  // part filled and must not be used.
  return find(library, "png_create_write_struct", &png->create_write_struct, error) &&
         find(library, "png_create_info_struct", &png->create_info_struct, error) &&
         find(library, "png_destroy_write_struct", &png->destroy_write_struct, error) &&
         find(library, "png_set_longjmp_fn", &png->set_longjmp_fn, error) &&
         find(library, "png_longjmp", &png->longjmp, error) &&
         find(library, "png_set_write_fn", &png->set_write_fn, error) &&
         find(library, "png_get_io_ptr", &png->get_io_ptr, error) &&
         find(library, "png_get_error_ptr", &png->get_error_ptr, error) &&
         find(library, "png_set_IHDR", &png->set_IHDR, error) &&
         find(library, "png_set_PLTE", &png->set_PLTE, error) &&
         find(library, "png_write_info", &png->write_info, error) &&
         find(library, "png_set_packing", &png->set_packing, error) &&
         find(library, "png_write_row", &png->write_row, error) &&
         find(library, "png_write_end", &png->write_end, error);
}

// The library of the picture being made, for libpng's callbacks (the
// program makes one picture at a time).
const Libpng* libpng = nullptr;

// libpng hands this back to the callbacks, both as its error pointer and as its I/O pointer.
struct PngOutput {
  std::string* bytes;
  std::string* error;
};

// libpng delivers the image in several parts, so this appends; encode empties |bytes| beforehand.
void append_bytes(png_structp png, png_bytep data, size_t size) {
  auto* output = static_cast<PngOutput*>(libpng->get_io_ptr(png));
  output->bytes->append(reinterpret_cast<const char*>(data), size);
}

// Nothing is held back here, but given a null instead libpng would fall back on its own flush,
// which is meant for a FILE.
void flush_nothing(png_structp) {}

void keep_error(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(libpng->get_error_ptr(png));
  *output->error = std::string("libpng: ") + message;
  // libpng does not allow its error callback to return. The temporary string above is already
  // destroyed, which matters because longjmp runs no destructors.
  libpng->longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

bool encode(const Libpng& lib, const ScreenPicture& picture, std::string* bytes,
            std::string* error) {
  // Set before the first libpng call, as the callbacks reach the library through it.
  libpng = &lib;
  bytes->clear();
  PngOutput output = {bytes, error};
  // libpng compares this header version with its own and gives null when the two do not fit.
  png_structp png =
      lib.create_write_struct(PNG_LIBPNG_VER_STRING, &output, keep_error, ignore_warning);
  if (png == nullptr) {
    *error = "libpng: cannot make a PNG writer";
    return false;
  }
  png_infop info = lib.create_info_struct(png);
  if (info == nullptr) {
    lib.destroy_write_struct(&png, nullptr);
    *error = "libpng: cannot make a PNG writer";
    return false;
  }
  // Every libpng call below returns here when it fails (what png_jmpbuf
  // does, through the opened library).
  if (setjmp(*lib.set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    // keep_error has already set |error|, and |bytes| may hold part of an image. |png| and |info|
    // were last assigned before setjmp, so their values still hold after the jump. The code below
    // creates no object with a destructor that the jump would skip.
    lib.destroy_write_struct(&png, &info);
    return false;
  }
  lib.set_write_fn(png, &output, append_bytes, flush_nothing);
  lib.set_IHDR(png, info, picture.width, picture.height, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[EGA_COLOUR_COUNT];
  for (int i = 0; i < EGA_COLOUR_COUNT; i++) {
    palette[i] = {EGA_PALETTE[i].red, EGA_PALETTE[i].green, EGA_PALETTE[i].blue};
  }
  // The header and palette must be set before write_info, which writes them out ahead of the rows.
  lib.set_PLTE(png, info, palette, EGA_COLOUR_COUNT);
  lib.write_info(png, info);
  // One palette index a byte here; libpng packs two into each byte.
  lib.set_packing(png);
  for (int y = 0; y < picture.height; y++) {
    // The cast makes the offset a size_t product, so it cannot overflow an int.
    lib.write_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width);
  }
  lib.write_end(png, nullptr);
  lib.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encode_png_through(const char* library, const ScreenPicture& picture, std::string* bytes,
                        std::string* error) {
  Libpng png;
  if (!load_libpng(library, &png, error)) return false;
  return encode(png, picture, bytes, error);
}

bool encode_png(const ScreenPicture& picture, std::string* bytes, std::string* error) {
  // Looked up once a run; the library stays open.
  static Libpng png;
  static bool loaded = false;
  if (!loaded) {
    if (!load_libpng(PNG_SHARED_LIBRARY, &png, error)) return false;
    // Set only on success, so a failed load is tried again with the next picture.
    loaded = true;
  }
  return encode(png, picture, bytes, error);
}
