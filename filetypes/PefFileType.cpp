/*
 * Filters by the byte-order mark first, so that the metadata is read only for possible TIFF
 * headers.
 */
#include "filetypes/PefFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CPefFileType::GetExtension()
{
    return ".PEF";
}

int CPefFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II", 2) == 0 || memcmp(header, "MM", 2) == 0))
        return 0;
    CPhotoMetaInfo info;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, size))
        return 0;
    // DNG files are refused even with this maker. The maker may stand anywhere within m_make.
    return !info.m_isDng && strstr(info.m_make, "PENTAX") ? 1 : 0;
}
