/*
 * Accepts a JPEG by its start bytes and first application segment, then gets its length by running
 * the picture measurer over the data. Match does this for a find on disk, while FindLastCluster
 * and GetClusterCount apply the same Measure to the clusters of a record. Match takes a length
 * only when the complete flag is set, and otherwise reports 0.
 */
#include "filetypes/JpgFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/PictureMeasures.h"
#include "platform/win32/SystemInfo.h"

#include <cstring>

namespace {
// At or below this much free physical memory a JPEG is not decoded.
const DWORD kLowMemory = 2097152;

// Gives 0 with complete cleared when there is no measurer or no reader. A length above 0xFFFFFFFF
// also gives 0, since the cast would wrap: 0x100000010 would become 16.
DWORD Measure(CEntryReader* reader, int* complete)
{
    *complete = 0;
    IPictureMeasures* measures = GetPictureMeasures();
    if (!measures || !reader)
        return 0;
    ULONGLONG length = measures->MeasureJpegLength(reader, complete);
    return length > 0xFFFFFFFFull ? 0 : (DWORD)length;
}
}

WORD ReadU16BE(const BYTE* p)
{
    return (WORD)(p[0] << 8 | p[1]);
}

const char* CJpgFileType::GetExtension()
{
    return ".JPG";
}

const char* const* CJpgFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".JPG", ".JPEG", nullptr};
    return kExtensions;
}

int CJpgFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CJpgFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || header[0] != 0xFF || header[1] != 0xD8 || header[2] != 0xFF)
        return 0;
    if (header[3] == 0xE0) {
        WORD length = ReadU16BE(header + 4);
        // Five bytes take in the NUL after JFIF. The segment length must be at least 14 for JFIF
        // and at least 12 for Adobe, so 00 10 (16) passes for both.
        if (memcmp(header + 6, "JFIF", 5) == 0) {
            if (length <= 13)
                return 0;
        } else if (memcmp(header + 6, "Adobe", 5) != 0 || length <= 11) {
            return 0;
        }
    } else if (header[3] < 0xE1 || header[3] > 0xEF) {
        return 0;
    }
    *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    // Too little memory to measure does not undo the match; the limit itself is then reported as
    // the size.
    if (memory.dwAvailPhys <= kLowMemory) {
        *size = kLowMemory;
        return 1;
    }
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    int complete = 0;
    DWORD length = Measure(r, &complete);
    *size = complete ? length : 0;
    CloseIfOwn(local, reader);
    return 1;
}

int CJpgFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    int r = WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
    // When the content walk finds no cluster, or there is no reader or volume to measure with, its
    // result stands; otherwise the measured length is used to clamp it.
    if (r == 0 || r < first || !reader || !doc || !doc->m_volume)
        return r;
    int complete = 0;
    DWORD length = Measure(reader, &complete);
    return ClampLastCluster(r, first, count, doc->m_volume->m_clusterSize, length, complete);
}

int CJpgFileType::AcceptsClusterData(const BYTE* data, int length)
{
    return IsCompressedLooking(data, length);
}

int CJpgFileType::GetClusterCount(CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record, int* count)
{
    return CountMeasuredClusters(this, doc, reader, record, count, Measure);
}
