#include "filetypes/Ac3FileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <vector>

namespace {
const ULONGLONG kScanLimit = 0xA00000;
const int kLastFrameSizeCode = 37;

bool IsSyncWord(const BYTE* p)
{
    return p[0] == 0x0B && p[1] == 0x77;
}
}

const char* CAc3FileType::GetExtension()
{
    return ".AC3";
}

ULONGLONG CAc3FileType::ScanStream(CStructureBytes& bytes, DWORD b, DWORD sectorsPerCluster)
{
    std::vector<BYTE> buffer(2 * (size_t)b, 0);
    ULONGLONG position = bytes.ReadAt(buffer.data(), 0, b);
    int misses = 0;
    for (ULONGLONG total = b; total < kScanLimit; total += b) {
        memset(&buffer[b], 0, b);
        size_t n = bytes.Read(&buffer[b], b);
        position += n;
        if (n == 0)
            break;
        bool seen = false;
        for (size_t i = 0; i < n; ++i) {
            const BYTE* p = (const BYTE*)memchr(&buffer[i], 0x0B, n - i);
            if (!p)
                break;
            i = (size_t)(p - buffer.data());
            if (!IsSyncWord(p))
                continue;
            if ((p[4] & 0x3F) > kLastFrameSizeCode)
                return position;
            seen = true;
        }
        misses = seen ? 0 : misses + 1;
        if (sectorsPerCluster == 1 && misses > 1) {
            if (position > 2ull * b)
                position -= 2ull * b;
            break;
        }
        if (sectorsPerCluster > 1 && misses > 0) {
            if (position > b)
                position -= b;
            break;
        }
        memcpy(buffer.data(), &buffer[b], b);
    }
    return position;
}

int CAc3FileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !IsSyncWord(header) || (header[4] & 0x3F) >= kLastFrameSizeCode)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    CStructureBytes bytes(r);
    DWORD perCluster = doc && doc->m_volume ? doc->m_volume->m_sectorsPerCluster : 1;
    *size = (DWORD)ScanStream(bytes, MediaClusterBytes(doc), perCluster);
    CloseIfOwn(local, reader);
    return 1;
}
