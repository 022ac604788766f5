// Style sheets and property modifiers of Word 6, 95 and 97-2003.
#include "doctext/WordProperties.h"

#include "doctext/WordChars.h"
#include "doctext/WordMeasure.h"

#include <cstring>

namespace {
// Assembles the value byte by byte, low byte first, so it works at odd offsets and needs no
// alignment. It does no bounds check: the caller must know that two bytes are there.
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}
// Each byte is widened to DWORD before the shift, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Applies a toggle operand to one style bit: 0 clears, 1 sets and 0x81 inverts what the style had
// given. Any other operand leaves the bit as inherited, so the result depends on the value already
// in bits.
void SetBool(WORD& bits, WORD bit, BYTE operand)
{
    if (operand == 0)
        bits &= (WORD)~bit;
    else if (operand == 1)
        bits |= bit;
    else if (operand == 0x81)
        bits ^= bit;
}
}

// Groups list level codes: 1 to 9 share class 1, while 10, 11 and 12 each have their own.
// ApplyParagraphModifiers tests for class 4, that is code 12, to set bulletKind; codes outside 1
// to 12 give 0.
int ListLevelClass(int code)
{
    if (code >= 1 && code <= 9)
        return 1;
    if (code == 10)
        return 2;
    if (code == 11)
        return 3;
    if (code == 12)
        return 4;
    return 0;
}

// Returns the full length of the modifier at b, its code byte included, so that a reader can step
// to the next one. Zero comes back only when no byte is left, and the loops take that as their
// end. The result can be larger than left when the data is cut off, so callers must check their
// operand bytes against left themselves.
int ModifierLength6(const BYTE* b, size_t left)
{
    if (left < 1)
        return 0;
    int c = b[0];
    // Reads past the end count as 0, so a truncated modifier still gets a length of at least 2 and
    // the walk moves on.
    auto next = [&](size_t at) { return at < left ? (int)b[at] : 0; };
    switch (c) {
    // 133 (heading number formats) carries a length byte like these.
    case 3: case 12: case 15: case 81: case 103: case 108: case 133: case 188: case 190: case 191:
        return next(1) + 2;
    case 23:
        // A length byte of 255 means the size has to be worked out from two counts: n entries of 4
        // bytes, then a count byte at 4n + 3 and that many entries of 3 bytes. With n = 2 and a
        // second count of 1 the total is 4 + 8 + 3 = 15 bytes.
        if (next(1) == 255) {
            int n = next(2);
            return 4 + 4 * n + 3 * next((size_t)(4 * n + 3));
        }
        return next(1) + 2;
    case 2: case 16: case 17: case 18: case 19: case 21: case 22: case 26: case 27: case 28:
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 38: case 39: case 40:
    case 41: case 42: case 43: case 45: case 46: case 47: case 48: case 49: case 69: case 72:
    case 80: case 93: case 96: case 97: case 99: case 101: case 105: case 106: case 107:
    case 109: case 110: case 121: case 122: case 123: case 124: case 140: case 141: case 144:
    case 145: case 148: case 149: case 154: case 155: case 156: case 157: case 160: case 161:
    case 164: case 165: case 166: case 167: case 168: case 169: case 170: case 171: case 182:
    case 183: case 184: case 189: case 195: case 197: case 198:
        return 3;
    case 20: case 70: case 74: case 192: case 194: case 196: case 200:
        return 5;
    case 68: case 193: case 199:
        return 6;
    case 73: case 95: case 136: case 137:
        return 4;
    case 120:
        return 14;
    case 187:
        return 13;
    // Codes not listed are taken as one code byte and one operand byte. A code with another size
    // must be listed above, or every modifier after it is read from the wrong place.
    default:
        return 2;
    }
}

// Same contract as ModifierLength6, with the code numbering used for versions below 6. The tables
// must not be mixed: code 12, for example, has a length byte there but a single operand byte here.
int ModifierLength12(const BYTE* b, size_t left)
{
    if (left < 1)
        return 0;
    int c = b[0];
    auto next = [&](size_t at) { return at < left ? (int)b[at] : 0; };
    switch (c) {
    case 3: case 15: case 78: case 152: case 154: case 155:
        return next(1) + 2;
    case 23:
        if (next(1) == 255) {
            int n = next(2);
            return 4 + 4 * n + 3 * next((size_t)(4 * n + 3));
        }
        return next(1) + 2;
    case 16: case 17: case 18: case 19: case 21: case 22: case 26: case 27: case 28: case 30: case 31:
    case 32: case 33: case 34: case 35: case 36: case 38: case 39: case 40: case 41: case 42: case 43:
    case 45: case 46: case 47: case 48: case 49: case 68: case 71: case 72: case 82: case 83: case 96:
    case 97: case 98: case 99: case 115: case 116: case 119: case 120: case 123: case 124: case 129:
    case 130: case 131: case 132: case 135: case 136: case 139: case 140: case 141: case 142: case 143:
    case 144: case 145: case 146: case 147: case 148: case 153: case 159: case 161: case 162:
        return 3;
    case 70:
        return 4;
    case 95:
        return 14;
    case 157: case 163:
        return 6;
    case 158: case 160: case 164:
        return 5;
    default:
        return 2;
    }
}

// Codes are 16 bits wide here and carry their operand size in the top three bits, so no table is
// needed. For example 0x2403 >> 13 is 1, giving 2 + 1 = 3 bytes, and 0x6424 >> 13 is 3, giving 2 +
// 4 = 6. At least two bytes must be left to read a code; otherwise the result is 0 and the walk
// ends.
int ModifierLength8(const BYTE* b, size_t left)
{
    if (left < 2)
        return 0;
    WORD code = Le16(b);
    auto next = [&](size_t at) { return at < left ? (int)b[at] : 0; };
    switch (code >> 13) {
    case 0:
    case 1:
        return 3;
    case 2:
    case 4:
    case 5:
        return 4;
    case 3:
        return 6;
    case 7:
        return 5;
    default:
        // Group 6 has a length byte after the code. Code 0xC615 with length 255 is the exception
        // and is measured from its two counts, as in the byte-coded versions but with one more
        // byte for the wider code.
        if (code == 0xC615 && next(2) == 255) {
            int n = next(3);
            return 5 + 4 * n + 3 * next((size_t)(4 * n + 4));
        }
        return next(2) + 3;
    }
}

// Walks the modifiers in order and overwrites fields of p, so a later modifier wins and fields
// that none mentions keep what the caller put there. That is how a style or paragraph inherits:
// pass in a copy of the base. Versions 8, 6 to 7 and below 6 differ in code width, code numbers
// and length table, which are chosen together at the top of each step.
void ApplyParagraphModifiers(int version, const BYTE* b, size_t length, ParagraphInfo& p)
{
    const bool v8 = version == 8;
    size_t at = 0;
    while (at < length) {
        const BYTE* m = b + at;
        size_t left = length - at;
        int n = v8 ? ModifierLength8(m, left) : version < 6 ? ModifierLength12(m, left) : ModifierLength6(m, left);
        if (n <= 0)
            break;
        size_t opAt = v8 ? 2 : 1;
        const BYTE* op = m + opAt;
        size_t opLeft = left > opAt ? left - opAt : 0;
        int code = v8 ? Le16(m) : m[0];
        // Operands cut off by the end of the data read as 0 instead of running past the buffer.
        auto s16 = [&]() { return opLeft >= 2 ? (int16_t)Le16(op) : (int16_t)0; };
        auto u8 = [&]() { return opLeft >= 1 ? op[0] : (BYTE)0; };
        if (code == (v8 ? 0x2403 : 5)) {
            p.alignment = u8();
        } else if (version < 6 && code == 12) {
            p.numberFormat = u8();
        } else if (code == (v8 ? 0xC63E : 12)) {
            // Length-prefixed list data.
            if (opLeft >= 2) {
                size_t len = op[0];
                const BYTE* d = op + 1;
                size_t have = std::min(len, opLeft - 1);
                // In version 8 this data counts only while listOverride is 2047. The override
                // modifier 0x460B must therefore come earlier in the same bytes, or be inherited
                // through p.
                if (!v8 || p.listOverride == 2047) {
                    if (have >= 1) {
                        BYTE format = d[0];
                        p.numberFormat = format;
                        // Format 255 has no count of leading text, so its character sits at the
                        // fixed offset 20. For other formats d[1] moves it on: with d[1] = 3 it is
                        // at 23, and version 8 then needs 25 bytes because the character takes
                        // two.
                        size_t before = format != 255 && have >= 2 ? d[1] : 0;
                        if (len > 11 && have >= 12)
                            p.startValue = Le16(d + 10);
                        size_t charAt = 20 + before;
                        if (v8 ? charAt + 2 <= have : charAt + 1 <= have)
                            p.listChar = v8 ? Le16(d + charAt) : d[charAt];
                    }
                }
            }
        } else if (code == (v8 ? 0x260A : 13)) {
            p.listLevelCode = u8();
            if (v8)
                p.listLevel = u8();
            else
                p.bulletKind = ListLevelClass(p.listLevelCode) == 4;
        } else if (!v8 && code == 15) {
            // Tab changes: an inconsistent operand moves on by one byte only.
            size_t len = opLeft >= 1 ? op[0] : 0;
            size_t dels = opLeft >= 2 ? op[1] : 0;
            size_t adds = 2 + 2 * dels < opLeft ? op[2 + 2 * dels] : 0;
            if (len < 2 * dels + 2 || len < 2 * dels + 2 + 1 + 3 * adds) {
                at += 1;
                continue;
            }
        } else if (code == (v8 ? 0x840E : 16)) {
            p.rightIndent = s16();
        } else if (code == (v8 ? 0x840F : 17)) {
            p.leftIndent = s16();
        } else if (code == (v8 ? 0x4610 : 18)) {
            // This modifier is relative: it adds to the indent gathered so far, so its place among
            // the others matters. The sum is made in int and limited to 0 to 32767 before it is
            // narrowed; 700 with an operand of -1000 gives 0.
            int v = p.leftIndent + s16();
            p.leftIndent = (int16_t)std::max(0, std::min(v, 32767));
        } else if (code == (v8 ? 0x8411 : 19)) {
            p.firstLineIndent = s16();
        } else if (code == (v8 ? 0xA413 : 21)) {
            p.beforeSpace = s16();
        } else if (code == (v8 ? 0xA414 : 22)) {
            p.afterSpace = s16();
        } else if (v8 && code == 0x460B) {
            p.listOverride = (WORD)s16();
        }
        at += (size_t)n;
    }
}

// Works like ApplyParagraphModifiers, but on the character formatting in f, which must hold the
// inherited values on entry because several modifiers toggle or change them. Bytes of versions
// below 6 do not belong here: there is no branch for their length table, and ReadStyleSheet12 uses
// ApplyCharacterProps12 for its character records.
void ApplyCharacterModifiers(int version, const BYTE* b, size_t length, FontInfo& f)
{
    const bool v8 = version == 8;
    size_t at = 0;
    bool fontSet = false;
    while (at < length) {
        const BYTE* m = b + at;
        size_t left = length - at;
        int n = v8 ? ModifierLength8(m, left) : ModifierLength6(m, left);
        if (n <= 0)
            break;
        size_t opAt = v8 ? 2 : 1;
        const BYTE* op = m + opAt;
        size_t opLeft = left > opAt ? left - opAt : 0;
        int code = v8 ? Le16(m) : m[0];
        BYTE u8 = opLeft >= 1 ? op[0] : 0;
        WORD u16 = opLeft >= 2 ? Le16(op) : 0;
        // Modifiers that share the toggle rule of SetBool, each with its code before version 8,
        // its code in version 8 and the style bit it drives. A new toggle needs only a row here.
        struct { int c6, c8; WORD bit; } bools[] = {{85, 0x0835, 0x01}, {86, 0x0836, 0x02}, {87, 0x0837, 0x20},
                                                   {90, 0x083A, 0x10}, {91, 0x083B, 0x08}, {92, 0x083C, 0x40}};
        bool done = false;
        for (const auto& t : bools)
            if (code == (v8 ? t.c8 : t.c6)) {
                SetBool(f.style, t.bit, u8);
                done = true;
            }
        if (done) {
        } else if (code == (v8 ? 0x0800 : 65)) {
            // Unlike the toggles above, any nonzero operand sets this bit, 0x81 included.
            if (u8)
                f.style |= 0x80;
            else
                f.style &= (WORD)~0x80;
        } else if (code == (v8 ? 0x2A32 : 82)) {
            // Drops every style bit except 0x40 and resets the colour; font and size stay.
            f.style &= 0x40;
            f.colour = 0;
        } else if (code == (v8 ? 0x2A33 : 83)) {
            // Goes back to the defaults of FontInfo, not to the values of the style: size 20, font
            // 0, no style bits. The file offset is carried over because it tells where the run is
            // and is not formatting.
            FontInfo d;
            d.fileOffset = f.fileOffset;
            f = d;
        } else if (!v8 && code == 93) {
            f.font = u16 >= 256 ? 0 : (BYTE)u16;
        } else if (v8 && (code == 0x4A4F || code == 0x4A51 || code == 0x4A50)) {
            // Three codes can each name a font, and the first one met in this block wins. Font
            // numbers that do not fit the BYTE field become 0 rather than being cut to their low
            // byte.
            if (!fontSet)
                f.font = u16 >= 256 ? 0 : (BYTE)u16;
            fontSet = true;
        } else if (code == (v8 ? 0x2A3E : 94)) {
            // Operands 0 and 5 clear bit 0x04 and all others set it; 6 also turns on 0x01, which
            // stays on if a later operand clears 0x04.
            if (u8 == 0 || u8 == 5)
                f.style &= (WORD)~0x04;
            else {
                f.style |= 0x04;
                if (u8 == 6)
                    f.style |= 0x01;
            }
        } else if (code == (v8 ? 0xEA3F : 95)) {
            // A zero operand means no change here, so the inherited size stays.
            if (u8)
                f.size = u8;
        } else if (code == (v8 ? 0x2A42 : 98)) {
            f.colour = u8;
        } else if (code == (v8 ? 0x4A43 : 99)) {
            f.size = u16;
        } else if (code == (v8 ? 0x2A48 : 104)) {
            if (u8 == 1)
                f.style |= 0x100;
            else if (u8 == 2)
                f.style |= 0x200;
        } else if (code == (v8 ? 0xCA4A : 106)) {
            int v = (int)f.size + (int16_t)u16;
            f.size = (WORD)std::max(8, std::min(v, 32766));
        }
        at += (size_t)n;
    }
}

// Collects table marks from one run of modifiers into r and then classifies them. Flags in r are
// only ever set, never cleared, so the caller must start with a fresh RowMarks unless it wants the
// marks of several runs combined. Row data is written to r.row as it is found, even if the final
// result is not 3.
int DetectRow(int version, const BYTE* b, size_t length, RowMarks& r)
{
    const bool v8 = version == 8;
    const bool old = version < 6;
    size_t at = 0;
    bool tooMany = false;
    while (at < length) {
        const BYTE* m = b + at;
        size_t left = length - at;
        int n = v8 ? ModifierLength8(m, left) : old ? ModifierLength12(m, left) : ModifierLength6(m, left);
        if (n <= 0)
            break;
        size_t opAt = v8 ? 2 : 1;
        const BYTE* op = m + opAt;
        size_t opLeft = left > opAt ? left - opAt : 0;
        int code = v8 ? Le16(m) : m[0];
        BYTE u8 = opLeft >= 1 ? op[0] : 0;
        // The positive and negative marks are kept in separate flags, so an explicit "not in
        // table" can be told from no mark at all. Only the low bit of the operand counts.
        if (code == (v8 ? 0x2416 : 24)) {
            if (u8 & 1)
                r.inTable = true;
            else
                r.notInTable = true;
        } else if (code == (v8 ? 0x2417 : 25)) {
            if (u8 & 1)
                r.rowEnd = true;
            else
                r.notRowEnd = true;
        } else if (old && code >= 30 && code <= 33) {
            // The four border codes are consecutive, so the distance from the first gives the bit:
            // 30 gives 1 and 33 gives 8. Each version keeps the border's presence elsewhere in the
            // operand, hence the three branches with different tests.
            BYTE bit = (BYTE)(1 << (code - 30));
            if (opLeft >= 2 && (Le16(op) & 0x1FF))
                r.row.borders |= bit;
            else
                r.row.borders &= (BYTE)~bit;
        } else if (!v8 && code >= 38 && code <= 41) {
            BYTE bit = (BYTE)(1 << (code - 38));
            if (u8 & 0x18)
                r.row.borders |= bit;
            else
                r.row.borders &= (BYTE)~bit;
        } else if (v8 && code >= 0x6424 && code <= 0x6427) {
            BYTE bit = (BYTE)(1 << (code - 0x6424));
            if (opLeft >= 2 && op[1])
                r.row.borders |= bit;
            else
                r.row.borders &= (BYTE)~bit;
        } else if (v8 ? code == 0xD608 : old ? (code == 152 || code == 154) : code == 190) {
            // 16-bit operand length, cell count, n + 1 boundaries.
            size_t base = v8 ? 2 : 1;
            // The definition needs its 16-bit length and the cell count before anything else can
            // be checked.
            if (left >= base + 3) {
                size_t opLen = Le16(m + base);
                BYTE cells = m[base + 2];
                // n cells have n + 1 boundaries of two bytes each. In version 8 a row of 2 cells
                // needs 2 + 3 + 2 * 3 = 11 bytes from the start of the modifier.
                size_t need = base + 3 + 2 * ((size_t)cells + 1);
                if (opLen > 5 && need <= left && base + 1 + opLen <= left) {
                    // Rows of 32 cells or more are not stored, which keeps the index inside
                    // cellWidths. The walk goes on, but the whole call then returns 0 whatever
                    // other marks it finds.
                    if (cells >= 32) {
                        tooMany = true;
                    } else {
                        r.definition = true;
                        r.row.cellCount = cells;
                        r.row.totalWidth = 0;
                        for (int i = 0; i < cells; ++i) {
                            // A cell's width is the distance between neighbouring boundaries.
                            // Boundaries -108, 1000 and 2500 give widths 1108 and 1500 and a total
                            // of 2608. Stored widths are limited to 0 to 32767, while the total
                            // adds the raw differences, so the two can disagree when boundaries
                            // run backwards.
                            int w = (int16_t)Le16(m + base + 3 + 2 * (i + 1)) - (int16_t)Le16(m + base + 3 + 2 * i);
                            r.row.cellWidths[i] = (int16_t)std::max(0, std::min(w, 32767));
                            r.row.totalWidth += w;
                        }
                    }
                    // Replaces the length from the table, which looked at one length byte only.
                    // With a version 8 operand length of 0x0123 the table gives 0x23 + 3 = 38, but
                    // the modifier really takes 2 + 1 + 291 = 294 bytes.
                    n = (int)(base + 2 + opLen - 1);
                } else {
                    // A definition that does not fit the data has no usable length, so only its
                    // code is skipped and reading resumes right after it.
                    at += v8 ? 2 : 1;
                    continue;
                }
            } else {
                at += v8 ? 2 : 1;
                continue;
            }
        }
        at += (size_t)n;
    }
    // The order of these tests is the precedence. A complete row end comes first, and a run with
    // both table marks counts as in the table. A row end without a definition, or the reverse, is
    // reported as plain 1 if the in-table mark is there.
    if (tooMany)
        return 0;
    if (r.inTable && r.rowEnd && r.definition)
        return 3;
    if (r.notInTable && r.notRowEnd && !r.definition)
        return 4;
    if (r.inTable)
        return 1;
    if (r.notInTable)
        return 2;
    return 0;
}

// The block has fixed positions and may stop early: a field is taken only if the length byte
// covers it entirely, and the rest of p stays as it was. nextStyle is set to 0 even when the block
// is too short to read.
void ApplyDosParagraphProps(const BYTE* b, size_t available, ParagraphInfo& p)
{
    p.nextStyle = 0;
    if (available < 2)
        return;
    // The length byte is not counted in itself, so offset k of the block exists when length is at
    // least k. A two-byte value at offset 5 thus needs length 6.
    size_t length = std::min<size_t>(b[0], available - 1);
    auto s16 = [&](size_t at) { return (int16_t)Le16(b + at); };
    // Odd codes 177 to 189 map to styles 1 to 7: 177 / 2 is 88, less 87 is 1.
    if (length >= 1 && b[1] >= 176 && b[1] <= 189 && (b[1] & 1)) {
        p.style = (int16_t)(b[1] / 2 - 87);
        p.listLevelCode = 1;
    }
    // Only right alignment is kept: justified becomes right, centred left.
    if (length >= 2)
        p.alignment = b[2] & 2;
    // The second source of a style overrides the first. The top bit is masked off, then 88 to 94
    // give styles 1 to 7; a byte of 216 becomes 88 and so style 1.
    if (length >= 3 && (b[3] & 0x7F) >= 88 && (b[3] & 0x7F) <= 94) {
        p.style = (int16_t)((b[3] & 0x7F) - 87);
        p.listLevelCode = 1;
    }
    if (length >= 6)
        p.rightIndent = s16(5);
    if (length >= 8)
        p.leftIndent = s16(7);
    if (length >= 10)
        p.firstLineIndent = s16(9);
    if (length >= 14)
        p.beforeSpace = s16(13);
    if (length > 15)
        p.afterSpace = s16(15);
}

void ApplySectionProps0(const BYTE* b, size_t length, SectionInfo& s)
{
    if (length == 0)
        return;
    // The break kind is in the low three bits. Kinds 0 and 1 do not start a new page, the others
    // do; ApplySectionModifiers applies the same rule to a whole byte. An empty block leaves
    // newPage at its earlier value.
    BYTE kind = b[0] & 7;
    s.newPage = kind != 0 && kind != 1;
}

void ApplySectionModifiers(int version, const BYTE* b, size_t length, SectionInfo& s)
{
    // Below version 6 just the break kind is taken from the modifiers; number formats and masks
    // keep their earlier values.
    if (version < 6) {
        for (size_t at = 0; at < length;) {
            int n = ModifierLength12(b + at, length - at);
            if (n <= 0)
                break;
            if (b[at] == 117 && length - at > 1)
                s.newPage = b[at + 1] != 0 && b[at + 1] != 1;
            at += (size_t)n;
        }
        return;
    }
    const bool v8 = version == 8;
    size_t at = 0;
    while (at < length) {
        const BYTE* m = b + at;
        size_t left = length - at;
        int n = v8 ? ModifierLength8(m, left) : ModifierLength6(m, left);
        if (n <= 0)
            break;
        int code = v8 ? Le16(m) : m[0];
        size_t opAt = v8 ? 2 : 1;
        if (code == (v8 ? 0x3009 : 142) && left > opAt) {
            BYTE kind = m[opAt];
            s.newPage = kind != 0 && kind != 1;
        } else if (code == (v8 ? 0xD202 : 133) && left > opAt) {
            size_t len = m[opAt];
            const BYTE* rec = m + opAt + 1;
            size_t have = std::min(len, left - opAt - 1);
            // Up to nine records of 16 bytes, one per heading level, with the format in byte 0 and
            // flags in byte 3. Only records that are there in full are read: 40 bytes give levels
            // 0 and 1. Mask bits are added and not cleared, so s should start with empty masks.
            for (int j = 0; j < 9 && (size_t)(j + 1) * 16 <= have; ++j) {
                s.numberFormats[j] = rec[j * 16];
                if (rec[j * 16 + 3] & 0x04)
                    s.showPrecedingMask |= (WORD)(1 << j);
                if (rec[j * 16 + 3] & 0x08)
                    s.secondMask |= (WORD)(1 << j);
            }
        }
        at += (size_t)n;
    }
}

// Fills out with at most three bytes of text, and the memset keeps the fourth as terminator.
// Printable ASCII is passed through whatever the number format. Other characters are looked up as
// bullets for formats 23 and 255, and give a full stop for the rest.
void ListCharacterText(int numberFormat, unsigned c, char out[4], const WordOptions& options)
{
    memset(out, 0, 4);
    if (c < 128 && c >= 32 && c != 127) {
        out[0] = (char)c;
        return;
    }
    if (numberFormat == 23 || numberFormat == 255) {
        unsigned u = c;
        // Maps symbol-font codes, mostly in the private use area at 0xF0xx, to ordinary Unicode
        // characters, since the output cannot count on that font. 0xF0FC, for example, becomes the
        // check mark 0x2713.
        switch (c) {
        case 0xF06F: case 0xF070: case 0xF0A8: u = 0x25A1; break;
        case 0xF071: u = 0x2751; break;
        case 0xF074: case 0x00E0: u = 0x25CA; break;
        case 0xF075: case 0xF077: u = 0x25C6; break;
        case 0xF076: u = 0x2756; break;
        case 0xF093: case 0xF0B7: case 0xF021: case 0xF043: case 0xF06C: case 0x00FE: case 0x0000: case 0x00B7:
            u = 0x2022; break;
        case 0xF0A7: u = 0x25AA; break;
        case 0xF0D8: u = 0x27A2; break;
        case 0xF0E5: u = 0x2199; break;
        case 0xF0F0: u = 0x21E8; break;
        case 0xF0FC: u = 0x2713; break;
        case 0xF06E: u = 0x25A0; break;
        case 0xF020: u = 0x20; break;
        case 0xF02D: case 0x0096: u = 0x2013; break;
        case 0xF041: u = 0x270C; break;
        case 0xF066: u = 0x03D5; break;
        case 0x00A8: u = 0x2666; break;
        case 0x00DE: u = 0x21D2; break;
        case 0x00E1: u = 0x3008; break;
        default:
            // Private use codes without an entry, and control characters, have no meaning in plain
            // text, so they become a round bullet. Other characters keep their own code.
            if ((c >= 0xE000 && c <= 0xF8FF) || c < 32 || c == 127)
                u = 0x2022;
            break;
        }
        if (options.encoding == WORD_ENCODING_UTF8) {
            EncodeUtf8(u, out, 4);
            return;
        }
        // Encodings other than UTF-8 get one ASCII character of similar look. Where none is
        // listed, e stays 0 and GetBulletText supplies the bullet for the output kind and
        // encoding.
        char e = 0;
        switch (u) {
        case 0x25A1: case 0x2751: case 0x25C6: case 0x25CA: case 0x03D5: e = 'o'; break;
        case 0x2756: e = '*'; break;
        case 0x27A2: case 0x21E8: e = '>'; break;
        case 0x2713: e = 'V'; break;
        case 0x270C: e = 'x'; break;
        case 0x2666: case 0x2500: case 0x2013: e = '-'; break;
        case 0x25AA: case 0x25A0: e = '.'; break;
        case 0x3008: case 0x2199: e = '<'; break;
        case 0x21D2: e = '='; break;
        default: break;
        }
        if (e)
            out[0] = e;
        else
            GetBulletText(options.outputKind, options.encoding, out, 4);
        return;
    }
    out[0] = '.';
}

// Meant to run once all modifiers are applied, because listText is built from the final
// numberFormat and listChar.
void ClampParagraphInfo(ParagraphInfo& p, const WordOptions& options)
{
    const bool heading = p.style >= 1 && p.style <= 9;
    // Spacing ends up between 0 and 2160, and between 120 and 2160 for styles 1 to 9. A heading
    // with no space of its own therefore still gets 120 on both sides.
    for (int16_t* v : {&p.beforeSpace, &p.afterSpace}) {
        if (*v < 0)
            *v = 0;
        if (*v > 2160)
            *v = 2160;
        if (heading && *v < 120)
            *v = 120;
    }
    if (p.leftIndent < 0)
        p.leftIndent = 0;
    if (p.rightIndent > 0)
        p.rightIndent = 0;
    ListCharacterText(p.numberFormat, p.listChar, p.listText, options);
}

// Turns gathered formatting into the values for output. It is not repeatable: a second call would
// shrink text with a 0x300 bit again, so it must run once per record and not on a style that
// others still inherit from.
void AdjustFontInfo(FontInfo& f)
{
    // Scales to four fifths with rounding: 20 becomes 82 / 5 = 16. With a bit of 0x300 also set,
    // two thirds follow, 33 / 3 = 11. The limits of 8 and 240 come after both, so the scaling
    // cannot go below the minimum.
    if (f.style & 0x10)
        f.size = (WORD)((f.size * 4 + 2) / 5);
    if (f.style & 0x300)
        f.size = (WORD)((f.size * 2 + 1) / 3);
    f.size = (WORD)std::max<int>(8, std::min<int>(f.size, 240));
    if (f.colour == 8)
        f.colour = 16;
    // Bit 0x10 is folded into 0x08 last, since the size step above still needs to see it.
    if (f.style & 0x10)
        f.style = (WORD)((f.style & ~0x10) | 0x08);
}

// Works in two stages: it first finds where every style entry lies, then builds each style from a
// copy of its base plus its own modifiers. The header checks come before the sheet is touched, so
// data rejected there leaves it as it was. Afterwards paragraphs, fonts and defined all have one
// element per style.
void ReadStyleSheet(int version, const BYTE* data, size_t length, WordStyleSheet& sheet)
{
    const bool v8 = version == 8;
    // Sixteen bytes cover the header fields read below, up to the font byte at offset 14.
    if (length < 16)
        return;
    size_t headerLength = Le16(data);
    size_t count = Le16(data + 2);
    size_t fixed = Le16(data + 4);
    BYTE defaultFont = data[14];
    // Each style needs at least its 16-bit length.
    if (headerLength + 2 > length || count > (length - headerLength - 2) / 2)
        return;
    struct Entry { size_t at = 0, length = 0; };
    std::vector<Entry> entries(count);
    size_t at = headerLength + 2;
    for (size_t i = 0; i < count; ++i) {
        // If an entry runs past the end, it and all later ones keep length 0 and are treated as
        // empty styles.
        if (at + 2 > length)
            break;
        size_t l = Le16(data + at);
        if (at + 2 + l > length)
            break;
        entries[i] = {at + 2, l};
        at += 2 + l + (l & 1 ? 0 : 0);
    }
    sheet.paragraphs.assign(count, ParagraphInfo());
    sheet.fonts.assign(count, FontInfo());
    sheet.defined.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        sheet.fonts[i].font = defaultFont;
        sheet.paragraphs[i].style = (int16_t)i;
    }
    bool progress = true;
    bool stop = false;
    // A base can have a higher number than the style built on it, so passes repeat until one
    // defines nothing new. Styles whose bases form a loop never get their turn; they keep the
    // defaults and defined stays false, and the loop still ends.
    while (progress && !stop) {
        progress = false;
        for (size_t i = 0; i < count && !stop; ++i) {
            if (sheet.defined[i])
                continue;
            const Entry& e = entries[i];
            // An entry too short for the words at offsets 2 and 4 keeps the defaults, but is
            // marked defined so that styles based on it can go ahead.
            if (e.length < 8) {
                sheet.defined[i] = true;
                progress = true;
                continue;
            }
            const BYTE* s = data + e.at;
            size_t base = Le16(s + 2) >> 4;
            int kind = Le16(s + 2) & 0x0F;
            int groups = Le16(s + 4) & 0x0F;
            ParagraphInfo p;
            FontInfo f;
            f.font = defaultFont;
            // 4094 and 4095 mean no base, so the style starts from the defaults. A base number
            // outside the table ends the reading altogether, and the styles defined so far remain.
            if (base == 4094 || base == 4095) {
            } else if (base >= count) {
                stop = true;
                break;
            } else if (!sheet.defined[base]) {
                continue;
            } else {
                p = sheet.paragraphs[base];
                f = sheet.fonts[base];
                // The copy brought the base's style number along. Clearing it lets the end of the
                // loop put in this style's own number unless a paragraph group supplies one.
                p.style = -1;
            }
            // Name, then groups at the next even offset.
            size_t g;
            if (v8) {
                // If the name lies outside the entry, the groups cannot be found and the style
                // stays equal to its base.
                if (fixed + 2 > e.length)
                    goto define;
                size_t chars = Le16(s + fixed);
                // The name is a 16-bit count, its two-byte characters and a two-byte terminator.
                // With fixed = 18 and 6 characters the groups start at 18 + 2 + 12 + 2 = 34.
                g = fixed + 2 + 2 * chars + 2;
            } else {
                if (fixed + 1 > e.length)
                    goto define;
                g = fixed + 1 + s[fixed] + 1;
            }
            // Evenness is counted from the start of the entry, not of the data. The same rounding
            // follows each group, so an odd group length is padded by one byte.
            g = (g + 1) & ~(size_t)1;
            for (int k = 0; k < groups; ++k) {
                if (g + 2 > e.length)
                    break;
                size_t gl = Le16(s + g);
                if (g + 2 + gl > e.length)
                    break;
                const BYTE* gd = s + g + 2;
                // The kind decides what each group holds. Kind 1 has paragraph modifiers first,
                // led by a two-byte style number, then character modifiers; kind 2 has character
                // modifiers alone. Other groups are stepped over.
                if (kind == 1 && k == 0) {
                    if (gl >= 2) {
                        p.style = (int16_t)Le16(gd);
                        ApplyParagraphModifiers(version, gd + 2, gl - 2, p);
                    }
                } else if ((kind == 1 && k == 1) || (kind == 2 && k == 0)) {
                    ApplyCharacterModifiers(version, gd, gl, f);
                }
                g += 2 + gl;
                g = (g + 1) & ~(size_t)1;
            }
        define:
            if (p.style == -1)
                p.style = (int16_t)i;
            sheet.paragraphs[i] = p;
            sheet.fonts[i] = f;
            sheet.defined[i] = true;
            progress = true;
        }
    }
}

// Converts the one-byte style codes to style numbers by counting down from 255: 254 gives 1 and
// 246 gives 9, the range ClampParagraphInfo treats as headings. Codes 1 to 9 go the other way, to
// 254 to 246, so the two ranges swap and no numbers collide. 222 stands for no style and becomes
// 4095.
int StyleCodeToIndex(int code)
{
    if ((code >= 1 && code <= 9) || (code >= 246 && code <= 254))
        return 255 - code;
    if (code == 222)
        return 4095;
    return code;
}

// Applies a fixed character record on top of the inherited f. Flag bits invert the style bit
// rather than set it, so a flag that the base already has turns it off. Font, size and colour
// replace the base's values only when their own flag says they are present.
void ApplyCharacterProps12(int version, const BYTE* bytes, size_t length, FontInfo& f)
{
    // The record may be stored short. Bytes beyond its length read as 0, which means no change for
    // the flags and presence bits.
    BYTE d[18] = {};
    memcpy(d, bytes, std::min<size_t>(length, version == 1 ? 12 : 18));
    WORD w = Le16(d);
    if (version == 1) {
        static const struct { WORD flag, bit; } bits[] = {
            {0x0001, 0x01}, {0x0002, 0x02}, {0x0004, 0x20}, {0x0020, 0x10}, {0x0040, 0x08}, {0x0080, 0x40}};
        for (const auto& b : bits)
            if (w & b.flag)
                f.style ^= b.bit;
        // A signed position: 1 to 127 sets 0x100, 128 and above, the negative values, set 0x200.
        if (d[5])
            f.style |= d[5] < 128 ? 0x100 : 0x200;
        if (w & 0x0800) {
            WORD font = Le16(d + 2);
            f.font = font >= 256 ? 0 : (BYTE)font;
        }
        if ((w & 0x1000) && d[4])
            f.size = d[4];
        if (w & 0x0400) {
            // Colour numbers start at 0 in the record and at 1 in FontInfo, where 0 is the
            // default: 0 becomes 1, 6 becomes 7, and 7 or more falls back to 0.
            int c = ((Le16(d + 6) >> 8) & 0x0F) + 1;
            f.colour = (BYTE)(c > 7 ? 0 : c);
        }
        if ((w & 0x2000) && ((Le16(d + 6) >> 12) & 0x07))
            f.style |= 0x04;
        return;
    }
    static const struct { WORD flag, bit; } bits[] = {
        {0x0001, 0x01}, {0x0002, 0x02}, {0x0008, 0x80}, {0x0020, 0x10}, {0x0040, 0x08}, {0x0080, 0x40},
        {0x0400, 0x20}};
    for (const auto& b : bits)
        if (w & b.flag)
            f.style ^= b.bit;
    WORD fields = Le16(d + 2);
    if (fields & 0x0002) {
        WORD font = Le16(d + 4);
        f.font = font >= 256 ? 0 : (BYTE)font;
    }
    if ((fields & 0x0004) && Le16(d + 6))
        f.size = Le16(d + 6);
    if (fields & 0x0001) {
        // One byte holds two fields: the low five bits are the colour, with values above 16 taken
        // as 0, and the top three bits, if any is set, turn on 0x04.
        int c = d[9] & 0x1F;
        f.colour = (BYTE)(c > 16 ? 0 : c);
    }
    if ((fields & 0x0008) && (d[9] >> 5))
        f.style |= 0x04;
}

// Supplies the formatting of predefined styles that the sheet does not spell out. It expects p and
// f to hold the defaults, and codes without a branch leave them so.
void BuiltInStyle12(int code, ParagraphInfo& p, FontInfo& f)
{
    if (code >= 225 && code <= 232) {
        // The indent falls by 720 per code and reaches 0 at the top of the range: 225 gives 167040
        // - 162000 = 5040 and 232 gives 0. The next branch does the same in steps of 360, from
        // 2160 at 233 to 0 at 239.
        p.leftIndent = (int16_t)(167040 - 720 * code);
        p.rightIndent = 720;
    } else if (code >= 233 && code <= 239) {
        p.leftIndent = (int16_t)(86040 - 360 * code);
    } else if (code >= 246 && code <= 248) {
        p.leftIndent = 720;
        f.style |= 0x02;
    } else if (code == 249) {
        p.leftIndent = 720;
        f.style |= 0x04;
    } else if (code == 250) {
        p.leftIndent = 720;
        f.style |= 0x01;
    } else if (code == 251) {
        p.leftIndent = 360;
        f.style |= 0x04;
        f.size = 24;
    } else if (code == 252) {
        p.leftIndent = 360;
        f.style |= 0x01;
        f.size = 24;
    } else if (code == 253) {
        p.beforeSpace = 120;
        f.font = 2;
        f.style |= 0x01;
        f.size = 24;
    } else if (code == 254) {
        p.beforeSpace = 240;
        f.font = 2;
        f.style |= 0x05;
        f.size = 24;
    } else if (code == 255) {
        p.leftIndent = 720;
    } else if (code == 223 || code == 244) {
        f.size = 16;
    }
}

void ReadStyleSheet12(int version, const BYTE* data, size_t length, WordStyleSheet& sheet)
{
    // Three tables of entries (a length byte, 255 for none, and its bytes),
    // then the count and a (next, base) byte pair per style.
    if (length < 4)
        return;
    size_t builtIns = data[0];
    // Each table begins with a 16-bit size that counts itself, so a table at offset t ends at t
    // plus its size. Every sum is checked before the next size is read at that place.
    size_t s1 = Le16(data + 2);
    if (s1 + 4 > length)
        return;
    size_t s2 = Le16(data + s1 + 2);
    if (s1 + s2 + 4 > length)
        return;
    size_t s3 = Le16(data + s1 + s2 + 2);
    if (s1 + s2 + s3 + 4 > length)
        return;
    size_t count = Le16(data + s1 + s2 + s3 + 2);
    size_t pairs = s1 + s2 + s3 + 4;
    // Each style needs a two-byte pair after the count, which bounds count by the data before
    // anything is allocated.
    if (count > (length - pairs) / 2)
        return;
    // Gives exactly count pairs of offset and length, so the three lists can share one index.
    // Missing, absent or overlong entries become length 255, while a real entry of length 0 stays
    // distinct and counts as present.
    auto entries = [&](size_t start, size_t end, std::vector<std::pair<size_t, int>>& out) {
        size_t at = start;
        for (size_t i = 0; i < count; ++i) {
            if (at >= end || at >= length) {
                out.push_back({0, 255});
                continue;
            }
            int l = data[at];
            if (l == 255 || at + 1 + (size_t)l > end) {
                out.push_back({0, 255});
                at += 1;
            } else {
                out.push_back({at + 1, l});
                at += 1 + (size_t)l;
            }
        }
    };
    std::vector<std::pair<size_t, int>> names, chars, paras;
    entries(4, s1 + 2, names);
    entries(s1 + 4, s1 + s2 + 2, chars);
    entries(s1 + s2 + 4, s1 + s2 + s3 + 2, paras);
    sheet.paragraphs.assign(count, ParagraphInfo());
    sheet.fonts.assign(count, FontInfo());
    sheet.defined.assign(count, false);
    bool progress = true, stop = false;
    // Repeats passes until nothing new is defined, as ReadStyleSheet does, so a base may come
    // after its dependants.
    while (progress && !stop) {
        progress = false;
        for (size_t j = 0; j < count && !stop; ++j) {
            if (sheet.defined[j])
                continue;
            // The predefined styles come first in the tables and have the highest codes, wrapping
            // round at 256. With builtIns = 10, position 0 is code 246, position 9 is 255 and
            // position 10 is 0. The base lookup below inverts this: (255 + 10) & 0xFF is 9.
            int code = (int)((j + 256 - builtIns) & 0xFF);
            ParagraphInfo p;
            FontInfo f;
            int index = StyleCodeToIndex(code);
            BYTE next = data[pairs + 2 * j];
            BYTE base = data[pairs + 2 * j + 1];
            // A style lacking its character or paragraph entry is taken as unchanged from the
            // predefined one; its base byte is not used.
            if (chars[j].second == 255 || paras[j].second == 255) {
                BuiltInStyle12(code, p, f);
                p.nextStyle = (int16_t)StyleCodeToIndex(next);
            } else if (names[j].second != 255) {
                int baseIndex = StyleCodeToIndex(base);
                if (baseIndex != 4095) {
                    size_t basePos = (base + builtIns) & 0xFF;
                    if (basePos >= count) {
                        stop = true;
                        break;
                    }
                    if (!sheet.defined[basePos])
                        continue;
                    p = sheet.paragraphs[basePos];
                    f = sheet.fonts[basePos];
                }
                ApplyCharacterProps12(version, data + chars[j].first, (size_t)chars[j].second, f);
                // Modifiers start after seven leading bytes of the paragraph entry. A shorter
                // entry, or one of exactly seven, leaves the base's paragraph formatting as it is.
                if (paras[j].second > 7)
                    ApplyParagraphModifiers(version, data + paras[j].first + 7, (size_t)paras[j].second - 7, p);
            }
            // Set after the copy from the base, which would otherwise leave the base's number
            // here.
            p.style = (int16_t)index;
            sheet.paragraphs[j] = p;
            sheet.fonts[j] = f;
            sheet.defined[j] = true;
            progress = true;
        }
    }
}
