/*
 * Accepts a drawing by its first 8 or 4 bytes and leaves its length to CDwgLengthScanner. Match
 * passes the scanned length on as the size. FindLastCluster walks the clusters first and uses the
 * length only to clamp what that walk found.
 */
#include "filetypes/DwgFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/DwgLengthScanner.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>

const char* CDwgFileType::GetExtension()
{
    return ".DWG";
}

int CDwgFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    static const BYTE kOldHeader[8] = {0x00, 0x06, 0x82, 0x0C, 0x89, 0x01, 0x23, 0x86};
    if (!header || !size || (memcmp(header, kOldHeader, 8) != 0 && memcmp(header, "AC10", 4) != 0))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    CDwgLengthScanner scanner;
    ULONGLONG length = 0;
    // The result isn't tested: a drawing followed only part of the way still matches, with the
    // length reached. The old header matches too, but its size stays 0, as Scan has no route for
    // it.
    scanner.Scan(r, &length);
    *size = length > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)length;
    CloseIfOwn(local, reader);
    return 1;
}

int CDwgFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    int r = WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
    if (r == 0 || r < first || !reader || !doc || !doc->m_volume)
        return r;
    // Scan takes the version header from the current position, so the reader has to stand at the
    // start.
    reader->Seek(0);
    CDwgLengthScanner scanner;
    ULONGLONG length = 0;
    int complete = scanner.Scan(reader, &length);
    DWORD clamped = length > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)length;
    return ClampLastCluster(r, first, count, doc->m_volume->m_clusterSize, clamped, complete);
}
