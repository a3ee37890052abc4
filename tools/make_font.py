#!/usr/bin/python3
"""Writes the tables of the code page 437 glyphs that the pictures draw their
text in: the 8 x 8 one of the RIP scene and the 8 x 16 one of the text
screens, each for all 256 bytes:

    /usr/bin/python3 tools/make_font.py 8x8 > src/picture/font_8x8.cc
    /usr/bin/python3 tools/make_font.py 8x16 > src/picture/font_8x16.cc

The glyphs are the VGA BIOS fonts of Debian's seabios package (1.16.2-1,
/usr/share/seabios/vgabios-stdvga.bin; `apt-get install seabios`). Their
source there, vgasrc/vgafonts.c, is public domain by the package's copyright
file; its header says the fonts come from Joseph Gil's font collection
fntcol16.zip, whose individual fonts are public domain.

RIP terminals draw the letters with other shapes than that BIOS's 8 x 8 font
has: for the zero and for the bytes 0x41 to 0x7A (the letters, [ \\ ] ^ _ `)
the 8 x 8 table takes the glyphs of giflib's 8 x 8 table GifAsciiTable8x8
(Debian's libgif7 5.2.1, /usr/lib/x86_64-linux-gnu/libgif.so.7, read through
its exported symbol), which is under the MIT licence:
GIFLIB_NOTICE below is its notice, and the generated table carries it.
"""

import ctypes
import sys

BIOS = "/usr/share/seabios/vgabios-stdvga.bin"
GIFLIB = "libgif.so.7"
# The bytes of the 8 x 8 table that come from giflib.
FROM_GIFLIB = [0x30] + list(range(0x41, 0x7B))

GIFLIB_NOTICE = """\
giflib: (C) 1997 Eric S. Raymond, (C) Copyright 1992 Eric Raymond,
(C) Copyright 1989 Gershon Elber. The MIT licence:

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN
THE SOFTWARE."""


def bios_font(height):
    """The BIOS's 256 glyphs |height| rows high. The table is found by its
    first two glyphs, the blank 0x00 and the smiley 0x01, which every VGA
    font draws alike; exactly one table of that height may start so."""
    rom = open(BIOS, "rb").read()
    smiley = {8: "7E81A581BD99817E", 16: "00007E81A58181BD9981817E00000000"}[height]
    start = bytes(height) + bytes.fromhex(smiley)
    found = []
    at = rom.find(start)
    while at >= 0:
        found.append(at)
        at = rom.find(start, at + 1)
    if len(found) != 1:
        sys.exit("%s: %d tables 8 x %d found, not one" % (BIOS, len(found), height))
    table = rom[found[0]:found[0] + 256 * height]
    if len(table) != 256 * height or table[0x20 * height:0x21 * height] != bytes(height):
        sys.exit("%s: the table 8 x %d has no blank space glyph" % (BIOS, height))
    return [table[i * height:(i + 1) * height] for i in range(256)]


def giflib_font():
    """giflib's 128 glyphs 8 x 8."""
    table = (ctypes.c_ubyte * (128 * 8)).in_dll(ctypes.CDLL(GIFLIB), "GifAsciiTable8x8")
    data = bytes(table)
    return [data[i * 8:(i + 1) * 8] for i in range(128)]


def main(argv):
    if len(argv) != 2 or argv[1] not in ("8x8", "8x16"):
        sys.exit("usage: make_font.py 8x8|8x16 > src/picture/font_8xHEIGHT.cc")
    height = int(argv[1][2:])
    rows = bios_font(height)
    out = sys.stdout
    out.write("// Made by tools/make_font.py; do not edit by hand.\n")
    out.write("// All 256 glyphs are there; none is missing.\n")
    out.write("// The glyphs are the VGA BIOS font 8 x %d of Debian's seabios 1.16.2-1\n" % height)
    out.write("// (vgabios-stdvga.bin, from its vgasrc/vgafonts.c: public domain, from\n")
    out.write("// Joseph Gil's font collection fntcol16, whose fonts are public domain)")
    if height == 8:
        letters = giflib_font()
        for byte in FROM_GIFLIB:
            rows[byte] = letters[byte]
        out.write(",\n// but for 0x30 and 0x41 to 0x7A, which are giflib's GifAsciiTable8x8\n")
        out.write("// (Debian's libgif7 5.2.1), under this notice:\n//\n")
        for line in GIFLIB_NOTICE.split("\n"):
            out.write(("//   " + line).rstrip() + "\n")
    else:
        out.write(".\n")
    out.write('#include "picture/font_8x%d.h"\n\n' % height)
    out.write("// clang-format off\n")
    out.write("const uint8_t FONT_8X%d[256][%d] = {\n" % (height, height))
    for byte, glyph in enumerate(rows):
        out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%02X" % b for b in glyph), byte))
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main(sys.argv)
