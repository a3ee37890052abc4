#!/usr/bin/python3
"""Writes the tables of the code page 437 glyphs that the pictures draw their
text in: the 8 x 8 one of the RIP scene and the 8 x 16 one of the text
screens, each for all 256 bytes:

    /usr/bin/python3 tools/make_font.py 8x8 > src/picture/font_8x8.cc
    /usr/bin/python3 tools/make_font.py 8x16 > src/picture/font_8x16.cc

The 8 x 16 table is the IBM PC 80 x 25 font of Debian's libansilove1
package (1.3.1-1, /usr/lib/x86_64-linux-gnu/libansilove.so.1.3.1; `apt-get
install libansilove1`, or `apt-get download libansilove1` and `dpkg-deb -x`
with LIBANSILOVE set to the extracted file), the code page 437 VGA font that
ansilove draws text screens with. It is read through the library's exported
symbol font_pc_80x25, 4096 bytes, and must equal ansilove's sheet
(src/picture/testdata/ansilove_8x16.pbm) on all 256 codes, or nothing is
written. libansilove is under the BSD 2-clause licence: LIBANSILOVE_NOTICE
below is its notice, and the generated table carries it.

The 8 x 8 table starts from the VGA BIOS font 8 x 8 of Debian's seabios
package (1.16.2-1, /usr/share/seabios/vgabios-stdvga.bin; `apt-get install
seabios`). Its source there, vgasrc/vgafonts.c, is public domain by the
package's copyright file; its header says the fonts come from Joseph Gil's
font collection fntcol16.zip, whose individual fonts are public domain.

RIP terminals draw the letters with other shapes than that BIOS's 8 x 8 font
has: for the zero and for the bytes 0x41 to 0x7A (the letters, [ \\ ] ^ _ `)
the 8 x 8 table takes the glyphs of giflib's 8 x 8 table GifAsciiTable8x8
(Debian's libgif7 5.2.1, /usr/lib/x86_64-linux-gnu/libgif.so.7, read through
its exported symbol), which is under the MIT licence:
GIFLIB_NOTICE below is its notice, and the generated table carries it.
Against RIPtermJS's 8 x 8 sheet (src/picture/testdata/riptermjs_8x8.pbm) the
table then differs only at 0x0A and 0x0D, which that sheet leaves blank and
the table draws as the BIOS does.
"""

import ctypes
import os
import sys

BIOS = "/usr/share/seabios/vgabios-stdvga.bin"
GIFLIB = "libgif.so.7"
LIBANSILOVE = os.environ.get("LIBANSILOVE", "libansilove.so.1")
SHEET_8X16 = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "picture",
                          "testdata", "ansilove_8x16.pbm")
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

LIBANSILOVE_NOTICE = """\
libansilove:
Copyright 2011-2019 Stefan Vogt <stefan.vogt@byteproject.net>
          2011-2019 Brian Cassidy <brian.cassidy@gmail.com>
          2011-2022 Frederic Cambus <fred@statdns.com>
The BSD 2-clause licence:

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

 * Redistributions of source code must retain the above copyright
   notice, this list of conditions and the following disclaimer.

 * Redistributions in binary form must reproduce the above copyright
   notice, this list of conditions and the following disclaimer in the
   documentation and/or other materials provided with the distribution.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS
BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE."""


def bios_font():
    """The BIOS's 256 glyphs 8 x 8. The table is found by its first two
    glyphs, the blank 0x00 and the smiley 0x01, which every VGA font draws
    alike; exactly one table 8 x 8 may start so."""
    rom = open(BIOS, "rb").read()
    start = bytes(8) + bytes.fromhex("7E81A581BD99817E")
    found = []
    at = rom.find(start)
    while at >= 0:
        found.append(at)
        at = rom.find(start, at + 1)
    if len(found) != 1:
        sys.exit("%s: %d tables 8 x 8 found, not one" % (BIOS, len(found)))
    table = rom[found[0]:found[0] + 256 * 8]
    if len(table) != 256 * 8 or table[0x20 * 8:0x21 * 8] != bytes(8):
        sys.exit("%s: the table 8 x 8 has no blank space glyph" % BIOS)
    return [table[i * 8:(i + 1) * 8] for i in range(256)]


def giflib_font():
    """giflib's 128 glyphs 8 x 8."""
    table = (ctypes.c_ubyte * (128 * 8)).in_dll(ctypes.CDLL(GIFLIB), "GifAsciiTable8x8")
    data = bytes(table)
    return [data[i * 8:(i + 1) * 8] for i in range(128)]


def read_sheet(path):
    """The 256 glyphs 8 x 16 of a plain PBM sheet 128 pixels wide, code 0x00
    at the top left (tools/make_font_sheets.py writes it so)."""
    words = " ".join(line for line in open(path).read().split("\n")
                     if not line.startswith("#")).split()
    if words[:3] != ["P1", "128", "256"]:
        sys.exit("%s is not a plain PBM sheet 128 x 256" % path)
    bits = "".join(words[3:])
    if len(bits) != 128 * 256:
        sys.exit("%s holds %d pixels, not 128 x 256" % (path, len(bits)))
    glyphs = []
    for code in range(256):
        rows = bytearray(16)
        for y in range(16):
            for x in range(8):
                if bits[(code // 16 * 16 + y) * 128 + code % 16 * 8 + x] == "1":
                    rows[y] |= 0x80 >> x
        glyphs.append(bytes(rows))
    return glyphs


def libansilove_font():
    """libansilove's IBM PC 80 x 25 font, 256 glyphs 8 x 16, checked against
    ansilove's sheet on every code."""
    table = (ctypes.c_ubyte * (256 * 16)).in_dll(ctypes.CDLL(LIBANSILOVE), "font_pc_80x25")
    data = bytes(table)
    glyphs = [data[i * 16:(i + 1) * 16] for i in range(256)]
    differ = [code for code, (ours, sheet) in enumerate(zip(glyphs, read_sheet(SHEET_8X16)))
              if ours != sheet]
    if differ:
        sys.exit("%s: font_pc_80x25 differs from %s at %s" %
                 (LIBANSILOVE, SHEET_8X16, " ".join("0x%02X" % code for code in differ)))
    return glyphs


def main(argv):
    if len(argv) != 2 or argv[1] not in ("8x8", "8x16"):
        sys.exit("usage: make_font.py 8x8|8x16 > src/picture/font_8xHEIGHT.cc")
    height = int(argv[1][2:])
    out = sys.stdout
    out.write("// Made by tools/make_font.py; do not edit by hand.\n")
    out.write("// All 256 glyphs are there; none is missing.\n")
    if height == 16:
        rows = libansilove_font()
        out.write("// The glyphs are the IBM PC 80 x 25 font (code page 437, VGA 8 x 16) of\n")
        out.write("// libansilove, font_pc_80x25 in Debian's libansilove1 1.3.1-1, the font\n")
        out.write("// ansilove draws with, under this notice:\n//\n")
        notice = LIBANSILOVE_NOTICE
    else:
        rows = bios_font()
        letters = giflib_font()
        for byte in FROM_GIFLIB:
            rows[byte] = letters[byte]
        out.write("// The glyphs are the VGA BIOS font 8 x 8 of Debian's seabios 1.16.2-1\n")
        out.write("// (vgabios-stdvga.bin, from its vgasrc/vgafonts.c: public domain, from\n")
        out.write("// Joseph Gil's font collection fntcol16, whose fonts are public domain),\n")
        out.write("// but for 0x30 and 0x41 to 0x7A, which are giflib's GifAsciiTable8x8\n")
        out.write("// (Debian's libgif7 5.2.1), under this notice:\n//\n")
        notice = GIFLIB_NOTICE
    for line in notice.split("\n"):
        out.write(("//   " + line).rstrip() + "\n")
    out.write('#include "picture/font_8x%d.h"\n\n' % height)
    out.write("// clang-format off\n")
    out.write("const uint8_t FONT_8X%d[256][%d] = {\n" % (height, height))
    for byte, glyph in enumerate(rows):
        out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%02X" % b for b in glyph), byte))
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main(sys.argv)
