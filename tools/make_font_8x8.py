#!/usr/bin/python3
"""Writes src/picture/font_8x8.cc, the 8 x 8 glyphs of code page 437 that the
RIP pictures draw their text in, from a Debian console font:

    /usr/bin/python3 tools/make_font_8x8.py \
        /usr/share/consolefonts/Uni2-VGA8.psf.gz > src/picture/font_8x8.cc

The font is Debian's console-setup-linux Uni2-VGA8 (an 8 x 8 VGA font; the
package's copyright file has its console fonts as public domain). Each
byte's glyph is looked up through the font's Unicode table by the code
point that code page 437 shows for the byte; a byte whose glyph the font
lacks gets a hollow box, and the table says which bytes those are.
"""

import gzip
import struct
import sys

# The glyphs a PC screen shows for the control bytes 0x00 to 0x1F.
CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                  "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
# Other code points that draw the same glyph, tried when the font lacks one.
ALTERNATIVES = {"\u25ba": "\u25b6", "\u25c4": "\u25c0", "\u2261": "\u2263"}
HOLLOW_BOX = bytes([0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00])


def code_point(byte):
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return "\u2302"
    return bytes([byte]).decode("cp437")


def read_psf1(path):
    data = gzip.open(path, "rb").read()
    if data[:2] != b"\x36\x04" or data[3] != 8:
        sys.exit("%s is not an 8-pixel PSF1 font" % path)
    count = 512 if data[2] & 0x01 else 256
    glyphs = [data[4 + i * 8:4 + (i + 1) * 8] for i in range(count)]
    table = data[4 + count * 8:]
    by_char = {}
    at = 0
    for index in range(count):
        in_sequence = False
        while at + 2 <= len(table):
            (code,) = struct.unpack_from("<H", table, at)
            at += 2
            if code == 0xFFFF:
                break
            if code == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                by_char.setdefault(chr(code), index)
    return glyphs, by_char


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: make_font_8x8.py FONT.psf.gz > src/picture/font_8x8.cc")
    glyphs, by_char = read_psf1(argv[1])
    rows = []
    missing = []
    for byte in range(256):
        char = code_point(byte)
        index = by_char.get(char, by_char.get(ALTERNATIVES.get(char, ""), None))
        if index is None:
            missing.append(byte)
            rows.append(HOLLOW_BOX)
        else:
            rows.append(glyphs[index])
    out = sys.stdout
    out.write("// Made by tools/make_font_8x8.py from Debian's console-setup-linux\n")
    out.write("// Uni2-VGA8 console font; do not edit by hand. A hollow box stands for\n")
    out.write("// the glyphs the font lacks: %s.\n" % ", ".join("0x%02X" % b for b in missing))
    out.write('#include "picture/font_8x8.h"\n\n')
    out.write("// clang-format off\n")
    out.write("const uint8_t FONT_8X8[256][8] = {\n")
    for byte, glyph in enumerate(rows):
        out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%02X" % b for b in glyph), byte))
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main(sys.argv)
