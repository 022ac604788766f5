#include "filetypes/OrfFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* COrfFileType::GetExtension()
{
    return ".ORF";
}

int COrfFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II", 2) == 0 || memcmp(header, "MM", 2) == 0))
        return 0;
    CPhotoMetaInfo info;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, size))
        return 0;
    if (!strstr(info.m_make, "OLYMPUS"))
        return 0;
    if ((LONG)info.m_width <= 0 || (LONG)info.m_height <= 0) {
        *size = 15728640;
        return 1;
    }
    ULONGLONG value = (ULONGLONG)info.m_width * info.m_height * 2 + 0x4000;
    *size = value > 0xFFFFFFFFull ? 0 : (DWORD)value;
    return 1;
}

int COrfFileType::GetDate(SYSTEMTIME* out)
{
    if (out)
        *out = m_foundDate;
    return 0;
}
