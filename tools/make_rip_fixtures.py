#!/usr/bin/python3
"""Remakes tests/fixtures/riptermjs/: the pictures RIPtermJS, an independent
RIP viewer, draws of the RIP bulletins of the five boards of
tests/rip_viewer_test.cc, page by page, as palette indices.

    tools/make_rip_fixtures.py [BUILD_DIR]

BUILD_DIR (default build) holds keldaran_program_tests, built with the
tests. The test, run with KELDARAN_RIP_BOARDS_OUT, writes each board's
bulletin; each page of it (the bulletin up to each line that begins with
the page-break byte 0x10, then the whole bulletin) is drawn by the viewer
through render_rip.sh --indices, which needs RIPTERMJS_DIR set to the
viewer (see ../shared/viewers/README.md, or set RENDER_RIP to the script).

A fixture holds the bulletin's length and 64-bit FNV-1a digest, so that the
test can tell a changed bulletin from a wrong picture, the viewer's commit,
and each page's 350 rows: "=" for the row above again, or runs of one
colour, a letter (a for palette index 0 to p for 15) and the run's length
in decimal (none for 1).
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "riptermjs")
RENDER_RIP = os.environ.get(
    "RENDER_RIP", os.path.join(SOURCE, "..", "shared", "viewers", "render_rip.sh"))
WIDTH, HEIGHT = 640, 350


def digest(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def pages_of(data):
    """The bulletin as the caller has seen it at each page break, and whole."""
    cuts, at = [], 0
    for line in data.splitlines(keepends=True):
        if line.startswith(b"\x10"):
            cuts.append(data[:at])
        at += len(line)
    return cuts + [data]


def draw(data, work):
    rip, png, pgm = (os.path.join(work, "page." + e) for e in ("rip", "png", "pgm"))
    with open(rip, "wb") as f:
        f.write(data)
    subprocess.run([RENDER_RIP, rip, png, "--indices", pgm], check=True,
                   stdout=subprocess.DEVNULL)
    with open(pgm, "rb") as f:
        pixels = f.read()[-WIDTH * HEIGHT:]
    if len(pixels) != WIDTH * HEIGHT or max(pixels) > 15:
        sys.exit("make_rip_fixtures: the viewer gave no 640 x 350 picture of 16 colours")
    return pixels


def encode(pixels):
    rows, above = [], None
    for y in range(HEIGHT):
        row = pixels[y * WIDTH:(y + 1) * WIDTH]
        if row == above:
            rows.append("=")
            continue
        runs, x = [], 0
        while x < WIDTH:
            end = x
            while end < WIDTH and row[end] == row[x]:
                end += 1
            runs.append(chr(ord("a") + row[x]) + (str(end - x) if end - x > 1 else ""))
            x = end
        rows.append("".join(runs))
        above = row
    return rows


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build")
    viewer = os.environ.get("RIPTERMJS_DIR", "")
    try:
        with open(os.path.join(viewer, ".source_commit")) as f:
            commit = f.read().strip()
    except OSError:
        sys.exit("make_rip_fixtures: set RIPTERMJS_DIR to the RIPtermJS checkout")
    with tempfile.TemporaryDirectory() as work:
        boards = os.path.join(work, "boards")
        os.mkdir(boards)
        subprocess.run([os.path.join(build, "keldaran_program_tests"),
                        "--gtest_filter=*/RipViewer.*"], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, KELDARAN_RIP_BOARDS_OUT=boards))
        os.makedirs(FIXTURES, exist_ok=True)
        for name in sorted(os.listdir(boards)):
            with open(os.path.join(boards, name), "rb") as f:
                data = f.read()
            pages = pages_of(data)
            lines = ["# RIPtermJS's pictures of the RIP bulletin of the board %s of"
                     % name[:-4],
                     "# tests/rip_viewer_test.cc, made by tools/make_rip_fixtures.py.",
                     "viewer %s" % commit,
                     "bulletin %d bytes, fnv1a64 %016x" % (len(data), digest(data)),
                     "pages %d" % len(pages)]
            for number, page in enumerate(pages, 1):
                lines.append("page %d" % number)
                lines += encode(draw(page, work))
            out = os.path.join(FIXTURES, name[:-4] + ".txt")
            with open(out, "w") as f:
                f.write("\n".join(lines) + "\n")
            print("wrote %s: %d pages" % (os.path.relpath(out, SOURCE), len(pages)))


if __name__ == "__main__":
    main()
