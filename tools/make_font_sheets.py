#!/usr/bin/python3
"""Makes the reference sheets that src/picture/font_test.cc holds the glyph
tables against, once, with the viewers they come from, so that the test
needs no viewer:

    /usr/bin/python3 tools/make_font_sheets.py RIPTERMJS_DIR [COMMIT]

(COMMIT names the RIPtermJS commit in the fixture where RIPTERMJS_DIR is not
a git checkout. The sheets in the tree were made from commit
07f9f6b5a544fbe46c4447a7c6581d47d841d538.)

- src/picture/testdata/ansilove_8x16.pbm: the 256 glyphs that Debian's
  ansilove (4.1.6, `apt-get install ansilove`) draws code page 437 in with
  its IBM VGA 8 x 16 font (-f 80x25). An ANSI file of 16 rows of 16 codes is
  drawn at 80 columns as a caller's file would be; its ANSI reader takes
  five codes as controls rather than glyphs (0x09 tab, 0x0A line feed, 0x0D
  carriage return, 0x1A end of file, 0x1B escape), so those are spaces there
  and come from a second drawing of all 256 codes as an ansilove binary
  file (code and colour pairs, 16 columns), which draws every code as its
  glyph. The two drawings must agree on the other 251 codes.
- src/picture/testdata/riptermjs_8x8.pbm: RIPtermJS's 8 x 8 font sheet,
  RIPTERMJS_DIR/fonts/8x8.png, the one its BGI loads as bitmap font 0, the
  font of RIP text (src/BGI.js, initFonts). It is under the MPL 2.0, and
  the fixture says so.

Each sheet is a plain PBM, 128 pixels wide, the glyphs in a 16 x 16 grid,
code 0x00 at the top left, 0x01 right of it; 1 is a pixel of the glyph.
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "picture",
                        "testdata")
ANSI_CONTROLS = (0x09, 0x0A, 0x0D, 0x1A, 0x1B)


def read_png(path):
    """The pixels of a non-interlaced PNG, True where they are not black."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s is not a PNG" % path)
    at, idat, palette = 8, b"", b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
    if interlace or colour not in (0, 2, 3, 6) or (depth < 8 and colour != 3):
        sys.exit("%s: a PNG form this reader does not know" % path)
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[colour]
    step = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    raw, previous, pixels, at = zlib.decompress(idat), bytearray(stride), [], 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        row = []
        for x in range(width):
            if colour == 3:
                bit = x * depth
                index = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                row.append(any(palette[index * 3:index * 3 + 3]))
            else:
                value = line[x * step:(x + 1) * step]
                row.append(any(value[:3]) if colour != 0 else value[0] != 0)
        pixels.append(row)
    return pixels


def glyphs(pixels, cell_height, columns=16):
    """The 256 cells 8 pixels wide of a drawing, as rows of 8 bits, bit 7 left;
    code c at column c % columns, row c // columns."""
    sheet = []
    for code in range(256):
        left, top = (code % columns) * 8, (code // columns) * cell_height
        sheet.append([sum(0x80 >> x for x in range(8) if pixels[top + y][left + x])
                      for y in range(cell_height)])
    return sheet


def write_pbm(path, sheet, cell_height, notes):
    with open(path, "w") as out:
        out.write("P1\n")
        for note in notes:
            out.write(("# " + note).rstrip() + "\n")
        out.write("128 %d\n" % (16 * cell_height))
        for grid_row in range(16):
            for y in range(cell_height):
                bits = "".join("1" if sheet[grid_row * 16 + column][y] & (0x80 >> x) else "0"
                               for column in range(16) for x in range(8))
                out.write(bits + "\n")


def ansilove(path, kind, columns, work):
    png = path + ".png"
    subprocess.run(["ansilove", "-q", "-t", kind, "-c", str(columns), "-f", "80x25", "-o", png,
                    path], check=True, cwd=work)
    return read_png(png)


def ansilove_sheet(work):
    ansi = bytearray()
    for row in range(16):
        ansi += bytes(b" "[0] if code in ANSI_CONTROLS else code
                      for code in range(row * 16, row * 16 + 16)) + b"\r\n"
    ansi_path = os.path.join(work, "codes.ans")
    open(ansi_path, "wb").write(ansi)
    from_ansi = glyphs(ansilove(ansi_path, "ans", 80, work), 16)
    binary_path = os.path.join(work, "codes.bin")
    open(binary_path, "wb").write(bytes(b for code in range(256) for b in (code, 0x0F)))
    from_binary = glyphs(ansilove(binary_path, "bin", 16, work), 16)
    for code in range(256):
        if code not in ANSI_CONTROLS and from_ansi[code] != from_binary[code]:
            sys.exit("ansilove draws 0x%02X differently in an ANSI and a binary file" % code)
    return [from_binary[code] if code in ANSI_CONTROLS else from_ansi[code]
            for code in range(256)]


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit("usage: make_font_sheets.py RIPTERMJS_DIR [COMMIT]")
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "ansilove"],
                             capture_output=True, text=True).stdout or "unknown"
    with tempfile.TemporaryDirectory() as work:
        write_pbm(os.path.join(TESTDATA, "ansilove_8x16.pbm"), ansilove_sheet(work), 16, [
            "The 256 code page 437 glyphs of ansilove %s's IBM VGA 8 x 16 font" % version,
            "(-f 80x25), as it draws them; made by tools/make_font_sheets.py.",
            "A 16 x 16 grid of 8 x 16 cells, 0x00 at the top left; 1 is ink.",
        ])
    commit = subprocess.run(["git", "-C", argv[1], "rev-parse", "HEAD"], capture_output=True,
                            text=True).stdout.strip() or (argv[2] if len(argv) == 3 else "unknown")
    sheet = glyphs(read_png(os.path.join(argv[1], "fonts", "8x8.png")), 8)
    write_pbm(os.path.join(TESTDATA, "riptermjs_8x8.pbm"), sheet, 8, [
        "RIPtermJS's 8 x 8 font sheet, fonts/8x8.png, the font of its RIP text,",
        "as pixels: a 16 x 16 grid of 8 x 8 cells, 0x00 at the top left; 1 is",
        "ink. Made by tools/make_font_sheets.py from RIPtermJS by Carl Gorringe",
        "(github.com/cgorringe/RIPtermJS, commit %s)." % commit,
        "",
        "This Source Code Form is subject to the terms of the Mozilla Public",
        "License, v. 2.0. If a copy of the MPL was not distributed with this",
        "file, You can obtain one at https://mozilla.org/MPL/2.0/.",
    ])


if __name__ == "__main__":
    main(sys.argv)
