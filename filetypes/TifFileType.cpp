#include "filetypes/TifFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/TiffCheck.h"

const char* CTifFileType::GetExtension()
{
    return ".TIF";
}

int CTifFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CTifFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || !IsValidTiffHeader(header))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    int result = CheckTiffStructure(r, size);
    // Where the strips and tags tell the end, the file ends there.
    if (result)
        if (ULONGLONG exact = MeasureTiffLength(r))
            *size = (DWORD)exact;
    CloseIfOwn(local, reader);
    return result;
}

int CTifFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    int r = WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
    if (r == 0 || r < first || !reader || !doc || !doc->m_volume)
        return r;
    DWORD length = 0;
    int complete = CheckTiffStructure(reader, &length);
    if (!complete)
        length = 0;
    return ClampLastCluster(r, first, count, doc->m_volume->m_clusterSize, length, complete);
}
