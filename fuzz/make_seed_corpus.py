#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small boards that reach every part of a run: comments, CR LF
line ends, Ctrl-Z, over-long lines and NUL bytes in the configuration;
donators, excluded users, names with control bytes, over-long and negative
name lengths and a short last record in the user file. Run it again after
changing it; libFuzzer grows the corpus from these by itself.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def record(name, exclude_key, donor_value, name_length=None):
    data = bytearray(315)
    length = len(name) if name_length is None else name_length
    data[0] = length & 0xFF
    data[1:1 + len(name)] = name
    struct.pack_into("<h", data, 114, exclude_key)
    struct.pack_into("<i", data, 152, donor_value)
    return bytes(data)


def config(title=b"Friends Of The Board", footer=b"Callers Have Donated",
           header=b"Our thanks to:", trailer=b"none", line_end=b"\n",
           colours=None):
    keys = [1] + [255] * 9
    colours = colours or [40, 44, 1, 36, 0, 36, 1, 33, 0, 33, 1, 32, 0, 32, 1, 32,
                          0, 32, 1, 35, 0, 35, 1, 37, 1, 33, 1, 33, 1, 37]
    values = [title, footer, b"USERS.DAT", b"DONORS.ANS", b"DONORS.ASC", b"DONORS.RIP"]
    values += [str(k).encode() for k in keys] + [str(c).encode() for c in colours]
    values += [header, trailer]
    return b"".join(v + line_end for v in values)


def users(count, first=0):
    return b"".join(record(b"USER%04d" % i, 0, 1) for i in range(first, first + count))


MIXED_USERS = (record(b"ANN", 0, 5) + record(b"SYSOP", 1, 500) + record(b"BOB", 0, 0)
               + record(b"NEGATIVE", 0, -7) + record(b"\x1b[31mRED\r\nBEL\x07DEL\x7f", 0, 3)
               + record(b"X" * 40, 0, 2) + record(b"SHORT", 0, 9, name_length=-3)
               + record(b"NUL\x00AFTER", 0, 4) + record(b"PIPE|BANG!BACK\\", 0, 8)
               + record(b"\xb3\xc4\xda CP437", 0, 1) + record(b"LAST", 0, 6)[:200])

CONFIGS = {
    "example": open(os.path.join(HERE, "..", "examples", "KELDARAN.CFG"), "rb").read(),
    "plain": config(),
    "crlf": config(line_end=b"\r\n"),
    "comments": b";comment\n" + config().replace(b"\n", b"\n;between\n", 3),
    "control_z": config()[:60] + b"\x1a" + config()[60:],
    "long_lines": config(title=b"T" * 300, footer=b"F" * 70, header=b"H" * 600),
    "nul_bytes": config(title=b"TI\x00TLE", header=b"HEAD\x00ER", trailer=b"TRAIL"),
    "header_trailer": config(header=b"Header line", trailer=b"Trailer line"),
    "empty": b"",
    "values_missing": config()[:120],
    "odd_colours": config(colours=[-1, 70000, 999, -32768] + [7] * 26),
}


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def split(settings, config_bytes, user_bytes):
    length = len(config_bytes) & 0xFFFF
    return settings + struct.pack("<H", length) + config_bytes[:length] + user_bytes


def main():
    for name, data in CONFIGS.items():
        write("config_fuzzer", name, data)

    boards = {
        "mixed": (CONFIGS["plain"], MIXED_USERS),
        "page_break": (CONFIGS["header_trailer"], users(29)),
        "empty_users": (CONFIGS["plain"], b""),
        "one_byte": (CONFIGS["crlf"], b"\x05"),
        "one_record": (CONFIGS["long_lines"], record(b"ONLY", 0, 1)),
        "no_config": (b"", MIXED_USERS),
        "odd_colours": (CONFIGS["odd_colours"], users(3)),
    }
    # The scan's settings: whole reads, reads of 3 bytes, reads of 2 records
    # and a bit, and a read failing at offset 700.
    scan_settings = {"whole": b"\x00\x00\x00", "bytes": b"\x43\x00\x00",
                     "records": b"\x02\x00\x00", "failing": b"\x80\xbc\x02"}
    for board, (config_bytes, user_bytes) in boards.items():
        for setting, settings in scan_settings.items():
            write("scan_fuzzer", board + "_" + setting, split(settings, config_bytes, user_bytes))
        # All three bulletins, then each left out in turn.
        for mask in (0, 1, 2, 4, 7):
            write("run_fuzzer", "%s_%d" % (board, mask),
                  split(bytes([mask]), config_bytes, user_bytes))


# Bulletins and their pieces for the picture, each after its piece size:
# an ANSI bulletin's rows, every sequence the picture follows, sequences it
# skips, one cut short, and text that scrolls.
PICTURES = {
    "ansi_rows": b"\x00\x1b[40m" + b" " * 79 + b"\x1b[40m\r\n\x1b[A\x1b[79C\x1b[40m    "
                 b"\x1b[1;36;44m\xda\xc4\xc4\xbf\x1b[0;36;44m\xb3\x1b[2C\x1b[40m \x1b[40m\r\n",
    "moves": b"\x03\x1b[2J\x1b[5;10Hx\x1b[3Ay\x1b[2Bz\x1b[4D\x1b[7Cw\x1b[s\x1b[Hq\x1b[u!"
             b"\x1b[K\x1b[1K\x1b[2K\x1b[0J\x1b[1J\x1b[3Xa\x1b7b\x1b8c\x1bDd\x1bEe\x1bMf",
    "colours": b"\x01\x1b[1;4;5;7;31;42mA\x1b[22;24;25;27;39;49mB\x1b[95;104mC"
               b"\x1b[38;5;200;48;2;1;2;3;33mD\x1b[mE\x1b[0;;;1mF",
    "skipped": b"\x02\x1b[?25l\x1b(B\x1b]0;title\x07\x1bP1;2|x\x1b\\\x1b[5n\x01\x0e\x7f\x00"
               b"\x08\t\x0b\x0c\x1b[99999999;99999999H\x1b[;;;;;;;;;;;;;;;;;;;;;;m",
    "cut_short": b"\x05abc\x1b[12;3",
    "scrolls": b"\x07" + b"".join(b"line %d\r\n" % i for i in range(60)) + b"\x1b[99Atop",
}


if __name__ == "__main__":
    main()
    for name, data in PICTURES.items():
        write("picture_fuzzer", name, data)
