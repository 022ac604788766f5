#!/usr/bin/env python3
"""Writes the Unicode-to-JIS table of the Japanese converters from iconv's CP932.

Every double-byte code of CP932 outside the user-defined area is decoded by
iconv; its code point gets the JIS row/cell of that code. A code point with
several codes keeps the one of the lowest row (JIS X 0208 before the NEC row
before the IBM rows); rows above 0x7C are left out. Entries 0-127 are ASCII,
U+FF61-U+FF9F the single bytes 0xA1-0xDF, and a 0xFFFFFFFF entry ends it.
"""
import subprocess
import sys


def sjis_to_jis(lead, trail):
    row = (lead - (0x70 if lead <= 0x9F else 0xB0)) * 2
    if trail >= 0x9F:
        return row, trail - 0x7E
    return row - 1, trail - (0x1F if trail < 0x7F else 0x20)


def main():
    codes = []
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)) + list(range(0xFA, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            codes.append((lead, trail))
    data = b"".join(bytes([l, t]) + b"\n" for l, t in codes)
    out = subprocess.run(["iconv", "-c", "-f", "CP932", "-t", "UTF-8"], input=data,
                         stdout=subprocess.PIPE, check=False).stdout.decode("utf-8")
    lines = out.split("\n")
    assert len(lines) == len(codes) + 1, "iconv lost the alignment"
    best = {}
    for (lead, trail), text in zip(codes, lines):
        if len(text) != 1:
            continue
        cp = ord(text)
        # iconv -c drops a lead byte it does not know and reads the trail alone.
        if cp < 0x80 or 0xFF61 <= cp <= 0xFF9F:
            continue
        row, cell = sjis_to_jis(lead, trail)
        if row > 0x7C:
            continue
        jis = (row << 8) | cell
        if cp not in best or jis < best[cp]:
            best[cp] = jis
    entries = [(c, c) for c in range(128)]
    entries += [(0xFF61 + i, 0xA1 + i) for i in range(63)]
    entries += sorted(best.items())
    entries.sort()
    with open(sys.argv[1], "w") as f:
        f.write("// Generated from iconv's CP932 by make-jis-table.py.\n")
        f.write("static const JisTableEntry kJisTable[] = {\n")
        for cp, jis in entries:
            f.write("    {0x%04X, 0x%04X},\n" % (cp, jis))
        f.write("    {0xFFFFFFFF, 0},\n};\n")
        f.write("static_assert(sizeof(kJisTable) / sizeof(kJisTable[0]) == %d);\n" % (len(entries) + 1))
    print(len(entries) + 1)


if __name__ == "__main__":
    main()
