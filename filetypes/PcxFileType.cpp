/*
 * Accepts a picture from its header fields and, if asked to measure, takes the length from the
 * registered picture measures. When measuring, a failure turns the match into a refusal.
 */
#include "filetypes/PcxFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/PictureMeasures.h"

#include <cstring>

namespace {
DWORD Le16(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}
}

const char* CPcxFileType::GetExtension()
{
    return ".PCX";
}

int CPcxFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CPcxFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size)
        return 0;
    static const BYTE kResolution[4] = {0x96, 0, 0x96, 0};
    // This shortcut skips the version and dimension checks and gives size 0 even when a measure is
    // asked for.
    if (header[0] == 10 && header[2] == 1 && header[3] == 1 && memcmp(header + 12, kResolution, 4) == 0) {
        *size = 0;
        return 1;
    }
    if (header[0] != 10 || header[1] > 30 || header[2] > 1)
        return 0;
    switch (header[3]) {
    case 1: case 4: case 8: case 15: case 16: case 24:
        break;
    default:
        return 0;
    }
    DWORD xmin = Le16(header + 4), ymin = Le16(header + 6), xmax = Le16(header + 8), ymax = Le16(header + 10);
    // The order matters: the values are unsigned, so xmax - xmin would wrap if xmin were larger. A
    // difference of 5000 still passes.
    if (xmin > xmax || ymin > ymax || xmax - xmin > 5000 || ymax - ymin > 5000)
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    IPictureMeasures* measures = GetPictureMeasures();
    CEntryReader local;
    CEntryReader* r = measures ? OpenEntryAt(local, doc, reader, sectorLow, sectorHigh) : nullptr;
    // Reached without registered measures too, so measuring then refuses the picture.
    if (!r)
        return 0;
    r->Seek(0);
    unsigned length = 0;
    int result = measures->MeasurePcxLength(r, &length);
    CloseIfOwn(local, reader);
    if (!result)
        return 0;
    *size = length;
    return 1;
}
