/*
 * Accepts an entry by its ARJ header id, then has the registered archive probes walk its headers
 * when a measurement is wanted and there is a name buffer to fill. Without registered probes
 * nothing matches.
 */
#include "filetypes/ArjFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/ArchiveProbes.h"
#include "filetypes/FileTypeMeasures.h"

namespace {
// Longest stored name the recogniser proposes, with its NUL.
const int kArjNameBytes = 100;
}

const char* CArjFileType::GetExtension()
{
    return ".ARJ";
}

int CArjFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char* name)
{
    IArchiveProbes* probes = GetArchiveProbes();
    if (!header || !size || !probes || !probes->IsArjHeaderId(header))
        return 0;
    if (!measure) {
        *size = 0;
        return 1;
    }
    // The registry cleared the size before asking.
    if (!name)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    ULONGLONG length = 0;
    // A failed walk still leaves a match, with size 0. So does a length above 0xFFFFFFFF, such as
    // 0x100000010, which the cast would otherwise cut down to 0x10.
    bool ok = probes->MeasureArjArchive(r, &length, name, kArjNameBytes);
    CloseIfOwn(local, reader);
    *size = ok && length <= 0xFFFFFFFFull ? (DWORD)length : 0;
    return 1;
}

int CArjFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
