#include "filetypes/RarFileType.h"

#include "filetypes/ZeroRunScan.h"

#include <cstring>

const char* CRarFileType::GetExtension()
{
    return ".RAR";
}

int CRarFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size ||
        (memcmp(header, "Rar!\x1A\x07\x00", 7) != 0 && memcmp(header, "Rar!\x1A\x07\x01\x00", 8) != 0 &&
         memcmp(header, "RE~^", 4) != 0))
        return 0;
    return MeasureByZeroRun(doc, reader, sectorLow, sectorHigh, size);
}
