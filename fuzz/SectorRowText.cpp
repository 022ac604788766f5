// Fuzz target: the sector editor's row texts over any sector bytes. The
// first byte chooses the text mode and the code page, the second the row
// length (16 to 128), the third the row's place in its sector and whether
// the previous row ended in a lead byte; the rest are the sector's bytes.
#include "sectortools/SectorRowText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1 << 16))
        return 0;
    static const int kModes[] = {51315, 51316, 51317};
    static const unsigned kCodePages[] = {932, 1252, 936, 949, 950};
    const int mode = kModes[data[0] % 3];
    const unsigned codePage = kCodePages[(data[0] / 3) % 5];
    const int rowLength = 16 * (1 + data[1] % 8);
    const BYTE* bytes = data + 3;
    const int count = (int)(size - 3);

    SectorRowPlace place;
    place.sectorSize = 512;
    place.bytesPerRow = rowLength;
    place.offsetInSector = (data[2] % 32) * 16;
    place.rowOffset = 0x123456789ull + (ULONGLONG)place.offsetInSector;
    place.displaySize = place.rowOffset + (ULONGLONG)count;
    place.offsetDigits = SectorOffsetDigits(place.displaySize);
    const int shown = SectorRowByteCount(place);
    if (shown < 0 || shown > rowLength || shown > count)
        abort();
    int hexColumn = 0;
    const std::string digits = BuildSectorRowDigits(place, bytes, &hexColumn);
    if ((int)digits.size() != hexColumn + 3 * rowLength + 2 * (rowLength / 16 - 1))
        abort();
    if (SectorTextColumn(hexColumn, rowLength) != (int)digits.size() + 2)
        abort();

    CFixedCellMeasure measure;
    bool split = (data[2] & 0x80) != 0;
    // Whole row by row, as the paint does: one cell character per byte.
    for (int at = 0; at < count; at += rowLength) {
        const int n = count - at < rowLength ? count - at : rowLength;
        const std::string text = BuildSectorRowText(bytes + at, n, mode, codePage, split, measure);
        if ((int)text.size() != n)
            abort();
    }
    return 0;
}
