/*
 * Tests the gzip head first, and only a measuring call goes on to the costlier probe, whose result
 * then decides the match.
 */
#include "filetypes/GzipFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/TarGzFileType.h"

const char* CGzipFileType::GetExtension()
{
    return ".gz";
}

int CGzipFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                         const BYTE* header, DWORD* size, int measure, char* name)
{
    // The size is cleared before the head test, so a mismatch leaves 0 in it too, unlike a null
    // argument, which returns before any write.
    if (!header || !size)
        return 0;
    *size = 0;
    if (!IsGzipHead(header))
        return 0;
    if (!measure)
        return 1;
    return ProbeGzipCandidate(doc, reader, sectorLow, sectorHigh, name, nullptr, 0);
}

int CGzipFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                   int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
