// The tests' own table of code page 437, kept apart from the program's
// (platform/cp437.h) so that what a test expects on a screen or in a log
// does not come from the code under test. It knows printable ASCII, the
// box characters of the banner, the bulletins' frames and the manual, and
// the letters of the example board's names; any
// other byte of the upper half becomes U+FFFD, so a test that meets one
// shows it.
#ifndef KELDARAN_TESTING_CP437_GLYPHS_H_
#define KELDARAN_TESTING_CP437_GLYPHS_H_

#include <cstdint>
#include <string>

// The Unicode glyph a PC screen shows for |byte|. Bytes below 0x80 stand
// for themselves, control bytes included, so that escape sequences and line
// ends still act on a terminal they are fed to.
inline uint32_t cp437_glyph(unsigned char byte) {
  switch (byte) {
    case 0x94:
      return 0x00F6;  // ö
    case 0xB3:
      return 0x2502;  // │
    case 0xB7:
      return 0x2556;  // ╖
    case 0xBA:
      return 0x2551;  // ║
    case 0xBD:
      return 0x255C;  // ╜
    case 0xBF:
      return 0x2510;  // ┐
    case 0xC0:
      return 0x2514;  // └
    case 0xC4:
      return 0x2500;  // ─
    case 0xD3:
      return 0x2559;  // ╙
    case 0xD6:
      return 0x2553;  // ╓
    case 0xD9:
      return 0x2518;  // ┘
    case 0xDA:
      return 0x250C;  // ┌
    default:
      return byte < 0x80 ? byte : 0xFFFD;
  }
}

// Appends the UTF-8 bytes of |code_point| to |out|.
inline void append_utf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    *out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out += static_cast<char>(0xC0 | (code_point >> 6));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out += static_cast<char>(0xE0 | (code_point >> 12));
    *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code_point >> 18));
    *out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// |cp437| in UTF-8, byte by byte through cp437_glyph().
inline std::string utf8_from_cp437(const std::string& cp437) {
  std::string text;
  for (unsigned char byte : cp437) append_utf8(cp437_glyph(byte), &text);
  return text;
}

#endif  // KELDARAN_TESTING_CP437_GLYPHS_H_
