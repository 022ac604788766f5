/*
 * Recognises pictures by signature and screen size, and measures them by letting GIFRead walk the
 * blocks. Match, the last-cluster search and the cluster count share that walk, so they agree on
 * where a picture ends. When the walk fails, Match falls back on an estimate, while the two
 * cluster methods pass the completeness flag on.
 */
#include "filetypes/GifFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/GifReader.h"

const char* CGifFileType::GetExtension()
{
    return ".GIF";
}

const char* const* CGifFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".GIF", ".epsi", nullptr};
    return kExtensions;
}

int CGifFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CGifFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || !CGifSignature::IsValid(header))
        return 0;
    DWORD width = header[6] | header[7] << 8;
    DWORD height = header[8] | header[9] << 8;
    if (width > 5000 || height >= 5001)
        return 1;
    *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    DWORD length = 0;
    // After a failed walk the estimate is one byte per pixel plus a 256-entry table of three
    // bytes: 100 by 50 gives 5768. With both sides at most 5000 the product fits a DWORD.
    if (GIFRead(r, &length))
        *size = length;
    else
        *size = width * height + 768;
    CloseIfOwn(local, reader);
    return 1;
}

int CGifFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    int r = WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLookingStrict, 1);
    // A result of 0 or one before first is handed back unrefined, as is any result when there is
    // no reader or volume to measure with.
    if (r == 0 || r < first || !reader || !doc || !doc->m_volume)
        return r;
    DWORD length = 0;
    int complete = GIFRead(reader, &length);
    return ClampLastCluster(r, first, count, doc->m_volume->m_clusterSize, length, complete);
}

int CGifFileType::AcceptsClusterData(const BYTE* data, int length)
{
    return IsCompressedLooking(data, length);
}

int CGifFileType::GetClusterCount(CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record, int* count)
{
    return CountMeasuredClusters(this, doc, reader, record, count, [](CEntryReader* r, int* complete) -> DWORD {
        DWORD length = 0;
        *complete = GIFRead(r, &length);
        return length;
    });
}
