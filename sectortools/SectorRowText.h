// The texts of one data row of the sector editor: the offset and the
// hexadecimal digits, and the text cells of the row's bytes in a text mode.
// The save-as-text command formats its rows with the same functions.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

// Where a row lies: its first byte's offset in the source and inside its
// sector, the row length R, the sector size S, the display size D.
struct SectorRowPlace {
    ULONGLONG rowOffset = 0;
    int offsetInSector = 0;
    int bytesPerRow = 16;
    int sectorSize = 512;
    ULONGLONG displaySize = 0;
    // Digits of the offset column (at least 8, enough for the source's last offset).
    int offsetDigits = 8;
};

// Digits needed for the offsets of a source of displaySize bytes (at least 8).
int SectorOffsetDigits(ULONGLONG displaySize);

// The bytes of the row shown: up to the display size or the sector's end.
int SectorRowByteCount(const SectorRowPlace& place);

// The offset, "  ", then per byte position "XX " (blanks past the shown
// bytes) with "- " before each further group of 16 ("  " past the sector),
// upper case. hexColumn (optional) gets the column of the first digit.
std::string BuildSectorRowDigits(const SectorRowPlace& place, const BYTE* bytes, int* hexColumn = nullptr);

// The column where the text cells begin, from the column of the first digit.
int SectorTextColumn(int hexColumn, int bytesPerRow);

// Widths of glyphs in the editor font, in character cells of the width of "0".
class ISectorCellMeasure {
public:
    virtual ~ISectorCellMeasure() = default;
    // Width in pixels of the text (code page 932 bytes).
    virtual int TextWidth(const char* text, int count) = 0;
    virtual int CellWidth() const = 0;
};

// A measure for a strictly fixed-pitch font: a single byte one cell, a
// valid double-byte character two.
class CFixedCellMeasure : public ISectorCellMeasure {
public:
    int TextWidth(const char* text, int count) override;
    int CellWidth() const override { return 1; }
};

// The text cells of count bytes in the text mode (51315 ASCII, 51316 the
// code page's bytes, 51317 16-bit units through the code page). split is
// the split-character flag: set on entry when the previous row ended in a
// lead byte (this row then begins with "." for its trail byte), set on
// return when this row does.
std::string BuildSectorRowText(const BYTE* bytes, int count, int textMode, UINT codePage, bool& split,
                               ISectorCellMeasure& measure);
