#include "filetypes/MpgFileType.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"

#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <algorithm>
#include <vector>

namespace {
const DWORD kPackHeader = 0x000001BA;
// Codes one walk remembers for the candidates that start inside it.
const size_t kMostCodes = 1 << 22;

DWORD HeadDigest(const BYTE* head)
{
    DWORD h = 2166136261u;
    for (int i = 0; i < 14; ++i)
        h = (h ^ head[i]) * 16777619u;
    return h;
}

// The last walk over a found item of a volume: every pack and packet of a
// program stream starts a candidate of its own, and the walk from one of
// them is the rest of the walk that passed it. A candidate at a code the
// last walk met takes its length from that walk instead of walking again.
struct LastWalk {
    const CDiskVolume* volume = nullptr;
    HANDLE handle = nullptr;
    ULONGLONG sectors = 0;
    ULONGLONG start = 0;        // volume offset of the walk's first byte
    std::vector<DWORD> codes;   // offsets of the codes met, ascending
    std::vector<DWORD> heads;   // a digest of the 14 bytes read at each
    DWORD total = 0;

    // The candidate's own first bytes must be those the walk read there.
    bool Answers(const CDiskVolume* v, ULONGLONG offset, const BYTE* header, DWORD* size) const
    {
        if (!v || v != volume || v->m_handle != handle || v->GetTotalSectors() != sectors || offset <= start ||
            offset - start > total)
            return false;
        DWORD at = (DWORD)(offset - start);
        auto hit = std::lower_bound(codes.begin(), codes.end(), at);
        if (hit == codes.end() || *hit != at || heads[(size_t)(hit - codes.begin())] != HeadDigest(header))
            return false;
        *size = total - at;
        return true;
    }
};
LastWalk g_lastWalk;

// A system header or one of the packets that the walk steps over.
bool IsPacketCode(DWORD code)
{
    return (code >= 0x000001BB && code <= 0x000001C0) || code == 0x000001E0 || code == 0x000001F0;
}
}

const char* CMpgFileType::GetExtension()
{
    return ".MPG";
}

const char* const* CMpgFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MPG", ".MPEG", ".DAT", nullptr};
    return kExtensions;
}

bool CMpgFileType::IsMpegStartCode(const BYTE* bytes)
{
    return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] >= 0xB0 && bytes[3] <= 0xBF;
}

DWORD CMpgFileType::WalkProgramStream(CStructureBytes& bytes)
{
    return WalkProgramStream(bytes, nullptr, nullptr);
}

DWORD CMpgFileType::WalkProgramStream(CStructureBytes& bytes, std::vector<DWORD>* codes, std::vector<DWORD>* heads)
{
    ULONGLONG position = 0;
    for (;;) {
        BYTE head[14] = {};
        bytes.ReadAt(head, position, sizeof head);
        DWORD code = MediaBe32(head);
        DWORD length;
        if (code == kPackHeader)
            length = 14 + (head[13] & 7);
        else if (IsPacketCode(code))
            length = MediaBe16(head + 4) + 6;
        else
            break;
        if (codes && codes->size() < kMostCodes) {
            codes->push_back((DWORD)position);
            if (heads)
                heads->push_back(HeadDigest(head));
        }
        position += length;
        if (position > 0xFFFFFFFFull)
            return 0;
    }
    return (DWORD)position;
}

int CMpgFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    if (!IsMpegStartCode(header))
        return 0;
    if (header[4] >= 0x40 && header[4] <= 0x7F) {
        DWORD c = 14 + (header[13] & 7);
        if (c >= 21 || !IsPacketCode(MediaBe32(header + c)))
            return 0;
        // Found items read on contiguously from their first sector, so the
        // last walk answers for the codes it met.
        const CDiskVolume* volume = doc ? doc->m_volume : nullptr;
        const ULONGLONG offset = ((ULONGLONG)sectorHigh << 32 | sectorLow) * MediaSectorBytes(doc);
        if (!reader && g_lastWalk.Answers(volume, offset, header, size))
            return 1;
        CEntryReader local;
        CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
        if (r) {
            CStructureBytes bytes(r);
            if (!reader && volume) {
                g_lastWalk.volume = nullptr;
                g_lastWalk.codes.clear();
                g_lastWalk.heads.clear();
                *size = WalkProgramStream(bytes, &g_lastWalk.codes, &g_lastWalk.heads);
                // Kept only when the walk read the volume in one run of
                // sectors (the found item's reads go forward only, so equal
                // ends mean nothing was skipped between them).
                const DWORD s = MediaSectorBytes(doc);
                const CEntryReader::Route route = r->GetRoute();
                if (*size > 0 && g_lastWalk.codes.size() < kMostCodes &&
                    (route == CEntryReader::ROUTE_CONTIGUOUS || route == CEntryReader::ROUTE_FAT)) {
                    BOOL firstOk = FALSE, lastOk = FALSE;
                    ULONGLONG first = r->GetDiskSector(0, &firstOk);
                    ULONGLONG lastSector = (*size - 1) / s;
                    ULONGLONG last = r->GetDiskSector(lastSector, &lastOk);
                    if (firstOk && lastOk && first * s == offset && last == first + lastSector) {
                        g_lastWalk.volume = volume;
                        g_lastWalk.handle = volume->m_handle;
                        g_lastWalk.sectors = volume->GetTotalSectors();
                        g_lastWalk.start = offset;
                        g_lastWalk.total = *size;
                    }
                }
            } else {
                *size = WalkProgramStream(bytes);
            }
            CloseIfOwn(local, reader);
        }
        return 1;
    }
    return IsMpegStartCode(header + 12) ? 1 : 0;
}

int CMpgFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
