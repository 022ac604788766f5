#include "sectortools/SectorRowText.h"

#include "core/CodePageText.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/MbcsLead.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
const int kAsciiMode = 51315;
}

int SectorOffsetDigits(ULONGLONG displaySize)
{
    ULONGLONG last = displaySize ? displaySize - 1 : 0;
    int digits = 1;
    while (last >>= 4)
        ++digits;
    return std::max(digits, 8);
}

int SectorRowByteCount(const SectorRowPlace& place)
{
    if (place.offsetInSector >= place.sectorSize || place.rowOffset >= place.displaySize)
        return 0;
    ULONGLONG n = (ULONGLONG)place.bytesPerRow;
    n = std::min<ULONGLONG>(n, (ULONGLONG)(place.sectorSize - place.offsetInSector));
    n = std::min<ULONGLONG>(n, place.displaySize - place.rowOffset);
    return (int)n;
}

std::string BuildSectorRowDigits(const SectorRowPlace& place, const BYTE* bytes, int* hexColumn)
{
    char number[32];
    snprintf(number, sizeof number, "%0*llX", place.offsetDigits, (unsigned long long)place.rowOffset);
    std::string row = number;
    row += "  ";
    if (hexColumn)
        *hexColumn = (int)row.size();
    const int shown = SectorRowByteCount(place);
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < place.bytesPerRow; ++i) {
        if (i > 0 && i % 16 == 0)
            row += place.offsetInSector + i < place.sectorSize ? "- " : "  ";
        if (i < shown && bytes) {
            row += kHex[bytes[i] >> 4];
            row += kHex[bytes[i] & 15];
            row += ' ';
        } else {
            row += "   ";
        }
    }
    return row;
}

int SectorTextColumn(int hexColumn, int bytesPerRow)
{
    return hexColumn + 3 * bytesPerRow + 2 * (bytesPerRow / 16 - 1) + 2;
}

int CFixedCellMeasure::TextWidth(const char* text, int count)
{
    int width = 0;
    for (int i = 0; i < count; ++i) {
        if (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < count) {
            // A lead byte with no valid trail byte is no character.
            const BYTE trail = (BYTE)text[i + 1];
            width += trail >= 0x40 && trail != 0x7F && trail <= 0xFC ? 2 : 3;
            ++i;
        } else {
            width += 1;
        }
    }
    return width;
}

std::string BuildSectorRowText(const BYTE* bytes, int count, int textMode, UINT codePage, bool& split,
                               ISectorCellMeasure& measure)
{
    std::string out;
    if (count <= 0 || !bytes) {
        split = false;
        return out;
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    CString converted;
    if (const char* c = ConvertTextByCodePage(textMode, bytes, count, converted, codePage))
        text = c;
    const int cell = measure.CellWidth();
    int i = 0;
    if (split) {
        out += '.';
        i = 1;
    }
    split = false;
    for (; i < count; ++i) {
        split = false;
        const BYTE b = (BYTE)text[i];
        if (textMode == kAsciiMode) {
            out += b >= 32 && b <= 127 ? (char)b : '.';
            continue;
        }
        if (b < 32) {
            out += '.';
            continue;
        }
        if (!IsDBCSLeadByte(b)) {
            out += measure.TextWidth(text + i, 1) == cell ? (char)b : '.';
            continue;
        }
        if (i == count - 1) {
            out += '.';
            split = true;
            continue;
        }
        if (measure.TextWidth(text + i, 2) == 2 * cell) {
            out += (char)b;
            out += text[i + 1];
        } else {
            out += "..";
        }
        ++i;
    }
    return out;
}
