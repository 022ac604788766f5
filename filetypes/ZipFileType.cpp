#include "filetypes/ZipFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/ZeroRunScan.h"
#include "filetypes/ZipCheck.h"

#include <cstring>

const char* CZipFileType::GetExtension()
{
    return ".ZIP";
}

int CZipFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || memcmp(header, "PK\x03\x04", 4) != 0)
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    DWORD length = 0;
    int complete = CheckZipStructure(r, &length);
    CloseIfOwn(local, reader);
    if (complete) {
        *size = length;
        return 1;
    }
    return MeasureByZeroRun(doc, reader, sectorLow, sectorHigh, size);
}

int CZipFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    int r = WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
    if (r == 0 || r < first || !reader || !doc || !doc->m_volume)
        return r;
    reader->Seek(0);
    DWORD length = 0;
    int complete = CheckZipStructure(reader, &length);
    return ClampLastCluster(r, first, count, doc->m_volume->m_clusterSize, length, complete);
}
