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

// 16-bit words of an AC-3 frame by frame-size code pair, at 48 kHz and
// 32 kHz; 44.1 kHz frames take 0.5 x 44,100 / 48,000 of the 48 kHz ones
// rounded down, one more for the odd code of a pair.
const WORD kWords48[19] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320,
                           384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
const WORD kWords44[19] = {69, 87, 104, 121, 139, 174, 208, 243, 278, 348,
                           417, 487, 557, 696, 835, 975, 1114, 1253, 1393};

// Bytes of the frame whose header is at p (6 bytes); 0 when it is none.
DWORD FrameBytes(const BYTE* p)
{
    if (!IsSyncWord(p))
        return 0;
    int bsid = p[5] >> 3;
    int fscod = p[4] >> 6, code = p[4] & 0x3F;
    if (bsid > 10 || fscod == 3 || code > kLastFrameSizeCode)
        return 0;
    DWORD words = fscod == 0 ? kWords48[code / 2] : fscod == 2 ? kWords48[code / 2] * 3 / 2
                                                              : kWords44[code / 2] + (code & 1);
    return words * 2;
}
}

ULONGLONG CAc3FileType::WalkFrames(CStructureBytes& bytes)
{
    ULONGLONG p = 0;
    int frames = 0;
    while (p < kScanLimit) {
        BYTE h[6] = {};
        if (bytes.ReadAt(h, p, sizeof h) != sizeof h)
            break;
        DWORD length = FrameBytes(h);
        if (!length)
            break;
        p += length;
        ++frames;
    }
    return frames >= 2 && p < kScanLimit ? p : 0;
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
    // Frame by frame where the headers tell each frame's size; else the
    // sync-word scan.
    ULONGLONG length = WalkFrames(bytes);
    *size = (DWORD)(length ? length : ScanStream(bytes, MediaClusterBytes(doc), perCluster));
    CloseIfOwn(local, reader);
    return 1;
}
