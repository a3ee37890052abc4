// Code page 437, the character set of the console and of every file the
// program reads and writes, mapped to Unicode for today's terminals.
#ifndef KELDARAN_PLATFORM_CP437_H_
#define KELDARAN_PLATFORM_CP437_H_

#include <cstdint>
#include <string>

// The Unicode code point of the glyph a PC screen shows for |byte|; the
// control bytes 0x01 to 0x1F and 0x7F have glyphs of their own (a smiling
// face, a heart, ...), and 0x00 shows as a blank.
uint32_t cp437_code_point(unsigned char byte);

// Writes the UTF-8 form of |byte|'s glyph into |out| (at least 4 bytes) and
// returns its length.
int cp437_to_utf8(unsigned char byte, char* out);

// The whole text as UTF-8.
std::string cp437_text_to_utf8(const std::string& text);

#endif  // KELDARAN_PLATFORM_CP437_H_
