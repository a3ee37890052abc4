#!/usr/bin/python3
"""Writes the table of the code page 437 glyphs of a Debian console font 8
pixels wide, which the pictures draw their text in: the 8 x 8 one of the RIP
scene and the 8 x 16 one of the text screens:

    /usr/bin/python3 tools/make_font.py \
        /usr/share/consolefonts/Uni2-VGA8.psf.gz > src/picture/font_8x8.cc
    /usr/bin/python3 tools/make_font.py /usr/share/consolefonts/Uni2-VGA16.psf.gz \
        /usr/share/consolefonts/FullGreek-VGA16.psf.gz > src/picture/font_8x16.cc

The fonts are Debian's console-setup-linux VGA fonts (its copyright file
has its console fonts as public domain); a glyph comes from the first of
them that has it. Each byte's glyph is looked up through the font's Unicode table by
the code point that code page 437 shows for the byte; a byte whose glyph
the font lacks gets a hollow box, and the table says which bytes those are.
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


def hollow_box(height):
    """A box one pixel inside the cell's edges, a row of space above and below."""
    rows = [0x00] + [0x7E] + [0x42] * (height - 4) + [0x7E] + [0x00]
    return bytes(rows)


def code_point(byte):
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return "\u2302"
    return bytes([byte]).decode("cp437")


def read_psf1(path):
    data = gzip.open(path, "rb").read()
    if data[:2] != b"\x36\x04":
        sys.exit("%s is not a PSF1 font" % path)
    height = data[3]
    count = 512 if data[2] & 0x01 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = data[4 + count * height:]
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
    return height, glyphs, by_char


def main(argv):
    if len(argv) < 2:
        sys.exit("usage: make_font.py FONT.psf.gz [MORE.psf.gz]... > src/picture/font_8xHEIGHT.cc")
    # A glyph comes from the first font that has it.
    fonts = [read_psf1(path) for path in argv[1:]]
    height = fonts[0][0]
    if any(font[0] != height for font in fonts):
        sys.exit("the fonts are not all of one height")
    font_name = " and ".join(path.split("/")[-1].split(".")[0] for path in argv[1:])
    rows = []
    missing = []
    for byte in range(256):
        char = code_point(byte)
        glyph = None
        for _, glyphs, by_char in fonts:
            index = by_char.get(char, by_char.get(ALTERNATIVES.get(char, ""), None))
            if index is not None:
                glyph = glyphs[index]
                break
        if glyph is None:
            missing.append(byte)
            rows.append(hollow_box(height))
        else:
            rows.append(glyph)
    out = sys.stdout
    out.write("// Made by tools/make_font.py from Debian's console-setup-linux fonts\n")
    out.write("// %s; do not edit by hand.\n" % font_name)
    out.write("// A hollow box stands for the glyphs they lack: %s.\n"
              % (", ".join("0x%02X" % b for b in missing) or "none"))
    out.write('#include "picture/font_8x%d.h"\n\n' % height)
    out.write("// clang-format off\n")
    out.write("const uint8_t FONT_8X%d[256][%d] = {\n" % (height, height))
    for byte, glyph in enumerate(rows):
        out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%02X" % b for b in glyph), byte))
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main(sys.argv)
