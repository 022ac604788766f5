#include "filetypes/DcrFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CDcrFileType::GetExtension()
{
    return ".DCR";
}

int CDcrFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !IsValidTiffHeader(header))
        return 0;
    if (FindRawMarker(doc, reader, sectorLow, sectorHigh, ".DCR", 131072, nullptr) < 0)
        return 0;
    *size = 15728640;
    return 1;
}
