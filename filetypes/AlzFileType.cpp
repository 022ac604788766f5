#include "filetypes/AlzFileType.h"

#include "filetypes/ZeroRunScan.h"

#include <cstring>

const char* CAlzFileType::GetExtension()
{
    return ".ALZ";
}

int CAlzFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "ALZ\x01\x0A\x00", 6) != 0)
        return 0;
    return MeasureByZeroRun(doc, reader, sectorLow, sectorHigh, size);
}
