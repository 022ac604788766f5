#include "filetypes/MosFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CMosFileType::GetExtension()
{
    return ".MOS";
}

int CMosFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || !(memcmp(header, "II", 2) == 0 || memcmp(header, "MM", 2) == 0))
        return 0;
    CPhotoMetaInfo info;
    DWORD length = 0;
    if (!ReadRawMetadata(doc, reader, sectorLow, sectorHigh, &info, &length))
        return 0;
    if (!info.m_isLeaf || !strstr(info.m_model, "Valeo"))
        return 0;
    *size = 52428800;
    return 1;
}
