/*
 * Checks the byte-order mark first, so content is opened and parsed only for headers starting II
 * or MM.
 */
#include "filetypes/Sr2FileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CSr2FileType::GetExtension()
{
    return ".SR2";
}

int CSr2FileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II", 2) == 0 || memcmp(header, "MM", 2) == 0))
        return 0;
    CPhotoMetaInfo info;
    // Starts from the caller's value, which ReadRawMetadata keeps when no length is found; *size
    // changes only on a match.
    DWORD length = *size;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, &length))
        return 0;
    if (info.m_isDng || !strstr(info.m_make, "SONY") || !info.m_hasSonyPrivate)
        return 0;
    *size = length;
    return 1;
}
