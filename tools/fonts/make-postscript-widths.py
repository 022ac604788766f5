#!/usr/bin/python3
"""Writes doctext/PostScriptWidths.cpp: the character widths (1/1000 em) of
the 32 standard PostScript fonts for Latin-1 and Latin-2 byte values, from
the AFM metrics of fonts-urw-base35 (metric-compatible with those fonts).

    tools/fonts/make-postscript-widths.py > doctext/PostScriptWidths.cpp
"""
import os
import sys
import unicodedata

AFM_DIR = "/usr/share/fonts/type1/urw-base35"

# Font index order, with the metric-compatible file of each.
FONTS = [
    ("Courier", "NimbusMonoPS-Regular"), ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"), ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Times-Roman", "NimbusRoman-Regular"), ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"), ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Helvetica", "NimbusSans-Regular"), ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "NimbusSans-Italic"), ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Palatino-Roman", "P052-Roman"), ("Palatino-Bold", "P052-Bold"),
    ("Palatino-Italic", "P052-Italic"), ("Palatino-BoldItalic", "P052-BoldItalic"),
    ("Helvetica-Narrow", "NimbusSansNarrow-Regular"), ("Helvetica-Narrow-Bold", "NimbusSansNarrow-Bold"),
    ("Helvetica-Narrow-Oblique", "NimbusSansNarrow-Oblique"),
    ("Helvetica-Narrow-BoldOblique", "NimbusSansNarrow-BoldOblique"),
    ("Bookman-Light", "URWBookman-Light"), ("Bookman-Demi", "URWBookman-Demi"),
    ("Bookman-LightItalic", "URWBookman-LightItalic"), ("Bookman-DemiItalic", "URWBookman-DemiItalic"),
    ("AvantGarde-Book", "URWGothic-Book"), ("AvantGarde-Demi", "URWGothic-Demi"),
    ("AvantGarde-BookOblique", "URWGothic-BookOblique"), ("AvantGarde-DemiOblique", "URWGothic-DemiOblique"),
    ("NewCenturySchlbk-Roman", "C059-Roman"), ("NewCenturySchlbk-Bold", "C059-Bold"),
    ("NewCenturySchlbk-Italic", "C059-Italic"), ("NewCenturySchlbk-BoldItalic", "C059-BdIta"),
]

# Glyph names of the characters that are no accented letters.
NAMES = {
    0x20: "space", 0x27: "quotesingle", 0x60: "grave",
    0xA0: "space", 0xA1: "exclamdown", 0xA2: "cent", 0xA3: "sterling", 0xA4: "currency", 0xA5: "yen",
    0xA6: "brokenbar", 0xA7: "section", 0xA8: "dieresis", 0xA9: "copyright", 0xAA: "ordfeminine",
    0xAB: "guillemotleft", 0xAC: "logicalnot", 0xAD: "hyphen", 0xAE: "registered", 0xAF: "macron",
    0xB0: "degree", 0xB1: "plusminus", 0xB2: "twosuperior", 0xB3: "threesuperior", 0xB4: "acute",
    0xB5: "mu", 0xB6: "paragraph", 0xB7: "periodcentered", 0xB8: "cedilla", 0xB9: "onesuperior",
    0xBA: "ordmasculine", 0xBB: "guillemotright", 0xBC: "onequarter", 0xBD: "onehalf",
    0xBE: "threequarters", 0xBF: "questiondown", 0xC6: "AE", 0xE6: "ae", 0xD0: "Eth", 0xF0: "eth",
    0xDE: "Thorn", 0xFE: "thorn", 0xDF: "germandbls", 0xD7: "multiply", 0xF7: "divide",
    0xD8: "Oslash", 0xF8: "oslash", 0x141: "Lslash", 0x142: "lslash", 0x110: "Dcroat", 0x111: "dcroat",
    0x162: "Tcommaaccent", 0x163: "tcommaaccent",
    0x2D8: "breve", 0x2DB: "ogonek", 0x2C7: "caron", 0x2DD: "hungarumlaut", 0x2D9: "dotaccent",
}
ACCENTS = {
    "ACUTE": "acute", "GRAVE": "grave", "CIRCUMFLEX": "circumflex", "TILDE": "tilde",
    "DIAERESIS": "dieresis", "RING ABOVE": "ring", "CEDILLA": "cedilla", "CARON": "caron",
    "BREVE": "breve", "OGONEK": "ogonek", "DOUBLE ACUTE": "hungarumlaut", "DOT ABOVE": "dotaccent",
}
# The PostScript Latin-1 output's positions 140 to 159.
LATIN1_EXTRA = ["ellipsis", "trademark", "perthousand", "bullet", "quoteleft", "quoteright",
                "guilsinglleft", "guilsinglright", "quotedblleft", "quotedblright", "quotedblbase",
                "endash", "emdash", "minus", "OE", "oe", "dagger", "daggerdbl", "fi", "fl"]


def glyph_name(code):
    if code in NAMES:
        return NAMES[code]
    name = unicodedata.name(chr(code))
    for prefix, upper in (("LATIN CAPITAL LETTER ", True), ("LATIN SMALL LETTER ", False)):
        if name.startswith(prefix):
            letter, _, accent = name[len(prefix):].partition(" WITH ")
            if len(letter) == 1 and accent in ACCENTS:
                return (letter if upper else letter.lower()) + ACCENTS[accent]
    raise SystemExit("no glyph name for U+%04X %s" % (code, name))


def read_afm(path):
    by_code, by_name = {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = dict(p.strip().split(" ", 1) for p in line.split(";") if p.strip())
            width = int(fields["WX"])
            by_name[fields["N"]] = width
            code = int(fields["C"])
            if code >= 0:
                by_code[code] = width
    return by_code, by_name


def table(by_code, by_name, codec, font):
    widths = [0] * 256
    for b in range(256):
        if 33 <= b <= 126 and b not in (0x27, 0x60):
            widths[b] = by_code[b]
        elif b == 32 or b in (0x27, 0x60) or b >= 0xA0:
            name = glyph_name(ord(bytes([b]).decode(codec)))
            if name not in by_name:
                raise SystemExit("%s has no %s" % (font, name))
            widths[b] = by_name[name]
        elif codec == "latin-1" and 140 <= b <= 159:
            widths[b] = by_name[LATIN1_EXTRA[b - 140]]
    return widths


def main():
    out = sys.stdout
    out.write("// Generated by tools/fonts/make-postscript-widths.py from the AFM metrics of\n")
    out.write("// fonts-urw-base35; do not edit.\n")
    out.write('#include "doctext/PostScriptFonts.h"\n\n')
    out.write("const WORD g_postScriptWidths[POSTSCRIPT_FONT_COUNT][2][256] = {\n")
    for ps_name, urw in FONTS:
        by_code, by_name = read_afm(os.path.join(AFM_DIR, urw + ".afm"))
        out.write("    // %s\n    {\n" % ps_name)
        for codec in ("latin-1", "iso8859-2"):
            w = table(by_code, by_name, codec, urw)
            out.write("        {\n")
            for row in range(0, 256, 16):
                out.write("            " + ", ".join("%d" % v for v in w[row:row + 16]) + ",\n")
            out.write("        },\n")
        out.write("    },\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
