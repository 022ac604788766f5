#include "filetypes/DngFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CDngFileType::GetExtension()
{
    return ".DNG";
}

int CDngFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II", 2) == 0 || memcmp(header, "MM", 2) == 0))
        return 0;
    CPhotoMetaInfo info;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, size) || !info.m_isDng)
        return 0;
    ULONGLONG pixels = (ULONGLONG)info.m_width * info.m_height;
    ULONGLONG value = strstr(info.m_make, "Canon") ? pixels : 2 * pixels + 2097152;
    *size = value > 0xFFFFFFFFull ? 0 : (DWORD)value;
    return 1;
}
