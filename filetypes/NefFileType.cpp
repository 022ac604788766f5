/*
 * Narrows TIFF-like headers down to one camera make by reading the raw metadata, then reports a
 * flat size.
 */
#include "filetypes/NefFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CNefFileType::GetExtension()
{
    return ".NEF";
}

int CNefFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size
        || !(memcmp(header, "II\0", 3) == 0 || memcmp(header, "II*", 3) == 0 || memcmp(header, "MM\0", 3) == 0))
        return 0;
    CPhotoMetaInfo info;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, size))
        return 0;
    // The header marks are shared by other TIFF-based files, so the make decides; the size set
    // below replaces whatever ReadRawMetadata put there.
    if (!strstr(info.m_make, "NIKON"))
        return 0;
    *size = 15728640;
    return 1;
}

int CNefFileType::GetDate(SYSTEMTIME* out)
{
    if (out)
        *out = m_foundDate;
    return 1;
}
