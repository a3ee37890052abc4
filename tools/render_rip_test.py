#!/usr/bin/python3
"""Checks of render_rip's decoding, and one drawn button.

    /usr/bin/python3 tools/render_rip_test.py

The drawing needs PIL (Debian's python3-pil); without it that check is
skipped, and when every other check passes the script exits with status 77,
which ctest reports as a skipped test.
"""

import importlib.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import render_rip  # noqa: E402


def test_meganum():
    cases = [
        ("00", 0),
        ("0Z", 35),
        ("10", 36),
        ("HR", 639),  # the screen's last column
        ("8O", 312),
        ("1x", 69),  # lower case reads as upper case
        ("00ZM", 1282),  # four-digit button flags
    ]
    for digits, expected in cases:
        got = render_rip.meganum(digits)
        assert got == expected, "%s: got %d, want %d" % (digits, got, expected)
    for bad in ("", "0-", "G?"):
        try:
            render_rip.meganum(bad)
        except render_rip.RipError:
            continue
        raise AssertionError("%r decoded without an error" % bad)


def test_split_commands_keeps_escaped_text():
    line = r"!|c0B|1U1E28822O0000<>A\|B\\C\!D<>|L0U0W0U6O"
    got = render_rip.split_commands(line)
    want = [("c", "0B"), ("1U", "1E28822O0000<>A|B\\C!D<>"),
            ("L", "0U0W0U6O")]
    assert got == want, got
    assert render_rip.split_commands("Our thanks to every caller") == []
    assert render_rip.split_commands("\x10") == []


def test_command_buttons_line():
    line = ("!|1B00000200ZM030F000F080100020E07000000"
            "|1U0X6Z4W7I1X20<><E>nter<>^M|1U6I6YAR7I2600<><N>on-Stop<>N")
    commands = render_rip.split_commands(line)
    assert [name for name, _ in commands] == ["1B", "1U", "1U"], commands

    style = render_rip.parse_button_style(commands[0][1])
    assert style["orient"] == 2
    assert style["flags"] == 1282
    assert style["bevsize"] == 3
    assert style["dfore"] == 15
    assert style["bright"] == 15 and style["dark"] == 8
    assert style["surface"] == 1
    assert style["flags2"] == 2 and style["uline_col"] == 14
    assert style["corner_col"] == 7

    enter = render_rip.parse_button(commands[1][1])
    assert enter["rect"] == (33, 251, 176, 270), enter
    assert enter["hotkey"] == ord("E")
    assert enter["flags"] == 2 and enter["reserved"] == 0
    assert (enter["icon"], enter["label"], enter["host"]) == ("", "<E>nter",
                                                              "^M"), enter

    # A name holding "<>" stays whole: only the first and last "<>" divide.
    odd = render_rip.parse_button("1E28822O0000<>Tom<>Jerry<>")
    assert odd["label"] == "Tom<>Jerry" and odd["host"] == "", odd


class BlockFont:
    """Draws every character as a filled 8 x 8 cell, whatever is installed."""

    height = 8

    def text_width(self, text):
        return 8 * len(text)

    def draw(self, image, x, y, text, colour):
        for px in range(x, x + self.text_width(text)):
            for py in range(y, y + 8):
                image.putpixel((px, py), colour)


class Skipped(Exception):
    """A check that cannot run on this machine."""


def test_button_draws_face_bevel_and_label():
    if importlib.util.find_spec("PIL") is None:
        raise Skipped("PIL is not installed (python3-pil)")
    data = (b"!|*|1B0000020074030E000F080100000F07000000"
            b"|1U1E28822O0000<>AB<>\r\n")
    image = render_rip.render(data, BlockFont())
    pixel = image.getpixel
    blue, white, grey, light_grey, yellow = (render_rip.PALETTE[i]
                                             for i in (1, 15, 8, 7, 14))
    assert pixel((51, 81)) == blue, "face"
    assert pixel((100, 77)) == white and pixel((47, 90)) == white, "top, left"
    assert pixel((100, 99)) == grey and pixel((293, 90)) == grey, "bottom"
    assert pixel((47, 77)) == light_grey, "corner"
    assert pixel((46, 90)) == render_rip.PALETTE[0], "outside the bevel"
    # The face spans x 50..290 and y 80..96: 241 x 17 pixels, so the
    # 16 x 8 label starts 112 pixels in and 4 down.
    assert pixel((162, 84)) == yellow and pixel((177, 91)) == yellow, "label"
    assert pixel((161, 84)) == blue and pixel((178, 91)) == blue, "label"
    assert pixel((170, 83)) == blue and pixel((170, 92)) == blue, "label"


def main():
    tests = [value for name, value in sorted(globals().items())
             if name.startswith("test_")]
    failed = skipped = 0
    for test in tests:
        try:
            test()
        except AssertionError as error:
            failed += 1
            print("FAIL %s: %s" % (test.__name__, error))
        except Skipped as reason:
            skipped += 1
            print("SKIP %s: %s" % (test.__name__, reason))
    print("%d passed, %d failed, %d skipped" %
          (len(tests) - failed - skipped, failed, skipped))
    if failed:
        return 1
    return 77 if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
