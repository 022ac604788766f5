#include "filetypes/LzhFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/ArchiveProbes.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>

bool FindLhaHeader(CCorvessaDoc* doc, const BYTE* header, DWORD* start)
{
    IArchiveProbes* probes = GetArchiveProbes();
    if (!header || !probes)
        return false;
    if (probes->IsLhaHeader(header)) {
        *start = 0;
        return true;
    }
    static const char* const kMethods[] = {"-lhd-", "-lh0-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lz4-"};
    DWORD sectorBytes = doc && doc->m_volume && doc->m_volume->m_sectorSize ? doc->m_volume->m_sectorSize : 512;
    // Only the header's 512 bytes are at hand.
    if (sectorBytes > (DWORD)FILETYPE_HEADER_BYTES)
        sectorBytes = FILETYPE_HEADER_BYTES;
    for (DWORD p = 3; p + 23 < sectorBytes; ++p) {
        // Straight to the next '-' (every sector of a scan is searched).
        const void* dash = memchr(header + p, '-', sectorBytes - 23 - p);
        if (!dash)
            break;
        p = (DWORD)((const BYTE*)dash - header);
        if (header[p + 1] != 'l')
            continue;
        for (const char* method : kMethods)
            if (memcmp(header + p, method, 5) == 0) {
                *start = p;
                return true;
            }
    }
    return false;
}

bool IsLhaMethodId(const BYTE* id)
{
    static const char* const kIds[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-",
                                       "-lh5-", "-lzs-", "-lz5-", "-lz4-"};
    if (!id)
        return false;
    for (const char* m : kIds)
        if (memcmp(id, m, 5) == 0)
            return true;
    return false;
}

bool IsLhaHeaderStart(const BYTE* header)
{
    return header && IsLhaMethodId(header + 2) && (header[20] <= 2 || header[0] == 0x1A);
}

std::string_view CLzhFileType::GetSignaturePair()
{
    // Every method id it accepts begins "-l".
    return "-l";
}

const char* CLzhFileType::GetExtension()
{
    return ".LZH";
}

int CLzhFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    DWORD start = 0;
    if (!FindLhaHeader(doc, header, &start))
        return 0;
    if (size)
        *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!content)
        return 0;
    // A method id stands two bytes into its member header.
    ULONGLONG end = GetArchiveProbes()->MeasureLhaArchive(content, start >= 2 ? start - 2 : start);
    CloseIfOwn(local, reader);
    if (size)
        *size = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)end;
    return 1;
}

int CLzhFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
