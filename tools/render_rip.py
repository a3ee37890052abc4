#!/usr/bin/python3
"""Draw a Keldaran RIP bulletin as a 640 x 350 PNG picture.

    /usr/bin/python3 tools/render_rip.py examples/out/DONORS.RIP doc/images/example-rip.png

This is a small stand-in for a caller's RIPscrip 1.54 terminal, made for the
README's picture and for eyeballing a bulletin after a change to its writer.
It knows only the commands the bulletin writer uses:

    1K  mouse fields off        (nothing to draw)
    *   clear the screen        (to black)
    w   text window             (nothing to draw)
    W   write mode              (only plain copy is drawn)
    =   line style              (only solid, one pixel thick)
    S   fill style              (pattern 00 background, 01 solid)
    B   filled bar, corners included
    c   drawing colour
    L   line, both ends included
    Y   font style              (only the 8 x 8 font at size 1)
    1B  button style
    1U  button: a face, a bevel outside it, the label centred on it

Any other command is reported on stderr and skipped. Lines that do not start
with "!" (header and trailer text, the page-break line) draw nothing; the
commands are drawn in file order, so the picture shows the screen as it
stands after the last page, the way the caller's terminal would leave it.

It needs Debian's python3-pil. Text is drawn in the 8 x 8 VGA console font
when one is installed (console-setup-linux ships it), else in PIL's small
built-in font.
"""

import gzip
import struct
import sys

SCREEN_WIDTH = 640
SCREEN_HEIGHT = 350

# The 16 colours of the EGA/PC palette, by palette index.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x00, 0x00, 0xAA),  # 1 blue
    (0x00, 0xAA, 0x00),  # 2 green
    (0x00, 0xAA, 0xAA),  # 3 cyan
    (0xAA, 0x00, 0x00),  # 4 red
    (0xAA, 0x00, 0xAA),  # 5 magenta
    (0xAA, 0x55, 0x00),  # 6 brown
    (0xAA, 0xAA, 0xAA),  # 7 light grey
    (0x55, 0x55, 0x55),  # 8 dark grey
    (0x55, 0x55, 0xFF),  # 9 light blue
    (0x55, 0xFF, 0x55),  # 10 light green
    (0x55, 0xFF, 0xFF),  # 11 light cyan
    (0xFF, 0x55, 0x55),  # 12 light red
    (0xFF, 0x55, 0xFF),  # 13 light magenta
    (0xFF, 0xFF, 0x55),  # 14 yellow
    (0xFF, 0xFF, 0xFF),  # 15 white
]

# 8 x 8 console fonts tried in order; the first one found is used.
FONT_PATHS = [
    "/usr/share/consolefonts/Lat15-VGA8.psf.gz",
    "/usr/share/consolefonts/Uni2-VGA8.psf.gz",
]

MEGANUM_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"

# Commands whose names are two characters: a level digit, then a letter.
LEVEL_DIGITS = "123456789"


class RipError(ValueError):
    """A command whose arguments cannot be decoded."""


def meganum(digits):
    """Returns the value of a base-36 MegaNum ("HR" is 639)."""
    if not digits:
        raise RipError("empty MegaNum")
    value = 0
    for digit in digits.upper():
        place = MEGANUM_DIGITS.find(digit)
        if place < 0:
            raise RipError("bad MegaNum digit %r in %r" % (digit, digits))
        value = value * 36 + place
    return value


def meganums(args, widths):
    """Cuts args into fields of the given widths and decodes each one.

    Raises RipError when args is shorter than the fields need."""
    values = []
    at = 0
    for width in widths:
        field = args[at : at + width]
        if len(field) != width:
            raise RipError("arguments %r too short" % args)
        values.append(meganum(field))
        at += width
    return values


def split_commands(line):
    """Splits one command line ("!|c0B|L0U0W0U6O") into (name, args) pairs.

    A backslash before "\\", "|" or "!" makes that character plain text, so a
    "|" in a button label does not start a new command."""
    if not line.startswith("!"):
        return []
    pieces = []
    current = None  # None until the first "|"
    at = 1
    while at < len(line):
        char = line[at]
        if char == "\\" and at + 1 < len(line) and line[at + 1] in "\\|!":
            if current is not None:
                current.append(line[at + 1])
            at += 2
            continue
        if char == "|":
            if current is not None:
                pieces.append("".join(current))
            current = []
        elif current is not None:
            current.append(char)
        at += 1
    if current is not None:
        pieces.append("".join(current))

    commands = []
    for piece in pieces:
        if not piece:
            continue
        if piece[0] in LEVEL_DIGITS and len(piece) >= 2:
            commands.append((piece[:2], piece[2:]))
        else:
            commands.append((piece[0], piece[1:]))
    return commands


def parse_button_style(args):
    """Decodes the 36 digits of a "1B" command into a dict of its fields."""
    names = [
        ("wid", 2), ("hgt", 2), ("orient", 2), ("flags", 4), ("bevsize", 2),
        ("dfore", 2), ("dback", 2), ("bright", 2), ("dark", 2),
        ("surface", 2), ("grp_no", 2), ("flags2", 2), ("uline_col", 2),
        ("corner_col", 2), ("res", 6),
    ]
    values = meganums(args, [width for _, width in names])
    return dict(zip([name for name, _ in names], values))


def parse_button(args):
    """Decodes a "1U" command: corners, hot key, flags, then its text.

    The text is "icon<>label<>host"; the label is what stands between the
    first "<>" and the last one, so a label holding "<>" stays whole."""
    x0, y0, x1, y1, hotkey, flags, reserved = meganums(
        args, [2, 2, 2, 2, 2, 1, 1])
    text = args[12:]
    icon, rest = text.split("<>", 1) if "<>" in text else (text, "")
    label, host = rest.rsplit("<>", 1) if "<>" in rest else (rest, "")
    return {
        "rect": (x0, y0, x1, y1), "hotkey": hotkey, "flags": flags,
        "reserved": reserved, "icon": icon, "label": label, "host": host,
    }


class ConsoleFont:
    """An 8 x 8 PSF1 console font, its glyphs looked up by Unicode text."""

    def __init__(self, path):
        with gzip.open(path, "rb") as stream:
            data = stream.read()
        if data[:2] != b"\x36\x04":
            raise RipError("%s is not a PSF1 font" % path)
        mode, height = data[2], data[3]
        if height != 8:
            raise RipError("%s is not an 8-pixel font" % path)
        count = 512 if mode & 0x01 else 256
        self.height = height
        self.width = 8
        self.glyphs = [data[4 + i * height : 4 + (i + 1) * height]
                       for i in range(count)]
        self.by_char = {}
        if mode & 0x02:
            self._read_unicode_table(data[4 + count * height :], count)
        else:
            for index in range(min(count, 256)):
                self.by_char[bytes([index]).decode("cp437")] = index

    def _read_unicode_table(self, table, count):
        at = 0
        for index in range(count):
            in_sequence = False
            while at + 2 <= len(table):
                (code,) = struct.unpack_from("<H", table, at)
                at += 2
                if code == 0xFFFF:
                    break
                if code == 0xFFFE:
                    in_sequence = True  # combining sequences: not needed
                elif not in_sequence:
                    self.by_char.setdefault(chr(code), index)

    def text_width(self, text):
        return self.width * len(text)

    def draw(self, image, x, y, text, colour):
        fallback = self.by_char.get("?", 0)
        for char in text:
            glyph = self.glyphs[self.by_char.get(char, fallback)]
            for row, bits in enumerate(glyph):
                for column in range(8):
                    if bits & (0x80 >> column):
                        px, py = x + column, y + row
                        if 0 <= px < SCREEN_WIDTH and 0 <= py < SCREEN_HEIGHT:
                            image.putpixel((px, py), colour)
            x += self.width


class PilFont:
    """PIL's small built-in bitmap font, used when no console font is found."""

    def __init__(self):
        from PIL import ImageFont

        self.font = ImageFont.load_default()
        self.height = 8

    def text_width(self, text):
        left, _, right, _ = self.font.getbbox(text)
        return right - left

    def draw(self, image, x, y, text, colour):
        from PIL import ImageDraw

        _, top, _, bottom = self.font.getbbox(text)
        shift = (self.height - (bottom - top)) // 2 - top
        ImageDraw.Draw(image).text((x, y + shift), text, font=self.font,
                                   fill=colour)


def load_font():
    for path in FONT_PATHS:
        try:
            return ConsoleFont(path)
        except (OSError, RipError):
            continue
    return PilFont()


class Screen:
    """The terminal's drawing state and its 640 x 350 picture."""

    def __init__(self, font=None):
        from PIL import Image, ImageDraw

        self.image = Image.new("RGB", (SCREEN_WIDTH, SCREEN_HEIGHT),
                               PALETTE[0])
        self.draw = ImageDraw.Draw(self.image)
        self.font = font if font is not None else load_font()
        self.fill_colour = 15
        self.draw_colour = 15
        self.button_style = None

    def warn(self, message):
        print("render_rip: %s" % message, file=sys.stderr)

    def run_file(self, data):
        """Draws every command line of a whole .RIP file, in order."""
        text = data.decode("cp437")
        for line in text.replace("\r\n", "\n").split("\n"):
            self.run_line(line.rstrip("\r"))

    def run_line(self, line):
        for name, args in split_commands(line):
            try:
                self.run_command(name, args)
            except RipError as error:
                self.warn("%s%s: %s" % (name, args, error))

    def run_command(self, name, args):
        if name in ("1K", "w"):
            return
        if name == "*":
            self.draw.rectangle((0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1),
                                fill=PALETTE[0])
        elif name == "W":
            if meganum(args[:2]) != 0:
                self.warn("write mode %s drawn as plain copy" % args)
        elif name == "=":
            style, _, thickness = meganums(args, [2, 4, 2])
            if style != 0 or thickness != 1:
                self.warn("line style %s drawn solid, one pixel" % args)
        elif name == "S":
            pattern, colour = meganums(args, [2, 2])
            if pattern == 0:
                colour = 0
            elif pattern != 1:
                self.warn("fill pattern %d drawn solid" % pattern)
            self.fill_colour = colour
        elif name == "B":
            x0, y0, x1, y1 = meganums(args, [2, 2, 2, 2])
            self.draw.rectangle((x0, y0, x1, y1),
                                fill=self.colour(self.fill_colour))
        elif name == "c":
            (self.draw_colour,) = meganums(args, [2])
        elif name == "L":
            x0, y0, x1, y1 = meganums(args, [2, 2, 2, 2])
            self.draw.line((x0, y0, x1, y1),
                           fill=self.colour(self.draw_colour), width=1)
        elif name == "Y":
            font, direction, size, _ = meganums(args, [2, 2, 2, 2])
            if font != 0 or direction != 0 or size != 1:
                self.warn("font style %s drawn as 8 x 8, size 1" % args)
        elif name == "1B":
            self.button_style = parse_button_style(args)
        elif name == "1U":
            self.draw_button(parse_button(args))
        else:
            self.warn("command %s not known, skipped" % name)

    def colour(self, index):
        if not 0 <= index <= 15:
            raise RipError("colour %d outside the palette" % index)
        return PALETTE[index]

    def draw_button(self, button):
        style = self.button_style
        if style is None:
            raise RipError("button before any button style")
        x0, y0, x1, y1 = button["rect"]
        self.draw.rectangle((x0, y0, x1, y1),
                            fill=self.colour(style["surface"]))

        bevel = style["bevsize"]
        if bevel > 0:
            bright = self.colour(style["bright"])
            dark = self.colour(style["dark"])
            corner = self.colour(style["corner_col"])
            # The bevel stands outside the face: light from the top left.
            self.draw.rectangle((x0, y0 - bevel, x1, y0 - 1), fill=bright)
            self.draw.rectangle((x0 - bevel, y0, x0 - 1, y1), fill=bright)
            self.draw.rectangle((x0, y1 + 1, x1, y1 + bevel), fill=dark)
            self.draw.rectangle((x1 + 1, y0, x1 + bevel, y1), fill=dark)
            for cx, cy in ((x0 - bevel, y0 - bevel), (x1 + 1, y0 - bevel),
                           (x0 - bevel, y1 + 1), (x1 + 1, y1 + 1)):
                self.draw.rectangle((cx, cy, cx + bevel - 1, cy + bevel - 1),
                                    fill=corner)

        label = button["label"]
        if label:
            width = self.font.text_width(label)
            x = x0 + (x1 - x0 + 1 - width) // 2
            y = y0 + (y1 - y0 + 1 - self.font.height) // 2
            self.font.draw(self.image, x, y, label,
                           self.colour(style["dfore"]))


def render(data, font=None):
    """Returns the PIL image of a whole .RIP file's bytes."""
    screen = Screen(font)
    screen.run_file(data)
    return screen.image


def main(argv):
    args = argv[1:]
    pause = 0
    if len(args) == 4 and args[0] == "--page":
        # The screen as a caller sees it at the end of page N: everything
        # before the Nth page-break line.
        pause = int(args[1])
        args = args[2:]
    if len(args) != 2:
        print("usage: render_rip.py [--page N] BULLETIN.RIP PICTURE.PNG",
              file=sys.stderr)
        return 2
    with open(args[0], "rb") as stream:
        data = stream.read()
    if pause > 0:
        end = -1
        for _ in range(pause):
            end = data.find(b"\x10\r\n", end + 1)
            if end < 0:
                break
        if end >= 0:
            data = data[:end]
    render(data).save(args[1], "PNG", optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
