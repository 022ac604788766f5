#include "filetypes/X3fFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CX3fFileType::GetExtension()
{
    return ".X3F";
}

int CX3fFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "FOVb", 4) != 0)
        return 0;
    DWORD cluster = 0;
    LONGLONG at = FindRawMarker(doc, reader, sectorLow, sectorHigh, "SECd", 14680064, &cluster);
    if (at < 0)
        return 0;
    ULONGLONG value = (ULONGLONG)at + cluster + 256;
    *size = value > 0xFFFFFFFFull ? 0 : (DWORD)value;
    return 1;
}
