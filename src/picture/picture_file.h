// The pictures' file forms: PNG through libpng where the build has it, SVG
// (a rectangle for each stretch of one colour) everywhere.
#ifndef KELDARAN_PICTURE_PICTURE_FILE_H_
#define KELDARAN_PICTURE_PICTURE_FILE_H_

#include <string>

#include "picture/rip_scene.h"

// Encodes |picture| as a PNG image (4-bit palette of the 16 EGA colours)
// into |bytes|. False, with the reason in |error|, when libpng cannot be
// loaded or fails. Only in builds with libpng. libpng is opened by the
// program the first time a picture is made (the shared library
// PNG_SHARED_LIBRARY, the one the build was made against), not mapped by
// the loader at every start: most runs write no picture.
bool encode_png(const ScreenPicture& picture, std::string* bytes, std::string* error);

// The same with libpng opened as |library| instead: for the tests of a
// system where it is missing.
bool encode_png_through(const char* library, const ScreenPicture& picture, std::string* bytes,
                        std::string* error);

extern const char PNG_SHARED_LIBRARY[];

// Encodes |picture| as an SVG image of its size in pixels into |bytes|.
void encode_svg(const ScreenPicture& picture, std::string* bytes);

// The form this build writes its pictures in: "png" with libpng, else
// "svg" (the Windows build: Debian has no libpng for mingw-w64).
extern const char PICTURE_FILE_EXTENSION[];

// Encodes |picture| in this build's form. False with |error| set when it
// cannot.
bool encode_picture(const ScreenPicture& picture, std::string* bytes, std::string* error);

// Encodes |picture| in this build's form and writes it to |path|, as a new
// file or over an old one. False, with the path and the reason in |error|,
// when it cannot; then no part-written file is left.
bool write_picture_file(const ScreenPicture& picture, const std::string& path, std::string* error);

// The last name of |path|, after its last "/" or "\\": the pictures of a
// bulletin are named for it and go into the current directory.
std::string file_name_of(const char* path);

#endif  // KELDARAN_PICTURE_PICTURE_FILE_H_
