#include "filetypes/Cr2FileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CCr2FileType::GetExtension()
{
    return ".CR2";
}

int CCr2FileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II*", 3) == 0 || memcmp(header, "MM*", 3) == 0)
        || memcmp(header + 8, "CR\x02", 3) != 0)
        return 0;
    CPhotoMetaInfo info;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, size))
        return 0;
    if (!*size)
        *size = 15728640;
    return 1;
}
