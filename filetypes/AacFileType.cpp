#include "filetypes/AacFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <vector>

namespace {
const DWORD kSyncSearch = 0x100000;
const DWORD kMeasureLimit = 0xA00000;

bool HasId3Tag(const BYTE* header)
{
    return BytesAre(header, "ID3") && header[3] >= 2 && header[3] <= 8 && header[4] == 0;
}

// Whether the little-endian u32 value stands anywhere at 0..w-1 of buffer
// (which holds w + 3 bytes at least).
bool HoldsValue(const BYTE* buffer, DWORD w, DWORD value)
{
    const BYTE first = (BYTE)value;
    for (DWORD i = 0; i < w;) {
        const BYTE* hit = (const BYTE*)memchr(buffer + i, first, w - i);
        if (!hit)
            return false;
        if (MediaLe32(hit) == value)
            return true;
        i = (DWORD)(hit - buffer) + 1;
    }
    return false;
}
}

const char* CAacFileType::GetExtension()
{
    return ".AAC";
}

bool CAacFileType::IsAdtsSync(DWORD v)
{
    return (v & 0xF9FF) == 0xF9FF || (v & 0xF1FF) == 0xF1FF;
}

int CAacFileType::FindAdtsSync(CStructureBytes& bytes, DWORD b, DWORD start, DWORD* position, DWORD* value)
{
    std::vector<BYTE> buffer(2 * (size_t)b, 0);
    bytes.ReadAt(buffer.data(), start, b);
    for (DWORD a = b; a < kSyncSearch; a += b) {
        memset(&buffer[b], 0, b);
        bytes.Read(&buffer[b], b);
        for (DWORD i = 0; i < b; ++i) {
            if (buffer[i] != 0xFF)
                continue;
            DWORD u = MediaLe32(&buffer[i]);
            if (IsAdtsSync(u) && (u & 0xFFFF) != 0xFFFF) {
                *position = start + a + i - b;
                *value = u;
                return 1;
            }
        }
        memcpy(buffer.data(), &buffer[b], b);
    }
    return 0;
}

DWORD CAacFileType::MeasureAdts(CStructureBytes& bytes, DWORD w, DWORD start, DWORD value)
{
    std::vector<BYTE> buffer(2 * (size_t)w, 0);
    bytes.ReadAt(buffer.data(), start, w);
    for (DWORD a = w; a < kMeasureLimit; a += w) {
        memset(&buffer[w], 0, w);
        bytes.Read(&buffer[w], w);
        if (!HoldsValue(buffer.data(), w, value))
            return start + a;
        memcpy(buffer.data(), &buffer[w], w);
    }
    return 0;
}

int CAacFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    DWORD v = MediaLe32(header);
    bool id3 = false;
    if (!IsAdtsSync(v)) {
        if (!HasId3Tag(header))
            return 0;
        id3 = true;
    } else if (header[0] != 0xFF || (header[1] != 0xF9 && header[1] != 0xF1)) {
        return 0;
    }
    if (IsClaimedCluster(doc, sectorLow, sectorHigh))
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    CStructureBytes bytes(r);
    const DWORD b = MediaClusterBytes(doc);
    DWORD start = 4;
    DWORD q = 0, w = 0;
    if (id3) {
        if (!FindAdtsSync(bytes, b, 4, &q, &v)) {
            CloseIfOwn(local, reader);
            return 0;
        }
        start = q + 1;
    }
    if (!FindAdtsSync(bytes, b, start, &q, &w) || w != v) {
        CloseIfOwn(local, reader);
        return 0;
    }
    *size = MeasureAdts(bytes, 2 * MediaSectorBytes(doc), q, w);
    CloseIfOwn(local, reader);
    return 1;
}
