#include "filetypes/Mp3FileType.h"

#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <vector>

namespace {
const DWORD kWalkLimit = 0xA00000;
// Frames one after the other that make a stream.
const DWORD kLeastFrames = 2;
// The ID3 version 1 tag behind the last frame.
const DWORD kId3v1Bytes = 128;
const DWORD kSyncSearch = 0x100000;
const DWORD kLongestFrame = 0x100000;

// MPEG-1 bit rates in kbit/s by layer I, II, III and index 0..14.
const DWORD kBitRates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
const DWORD kSampleRates[3] = {44100, 48000, 32000};

// "ID3", a major version 2 to 8 and a zero minor version.
bool HasId3Tag(const BYTE* header)
{
    return BytesAre(header, "ID3") && header[3] >= 2 && header[3] <= 8 && header[4] == 0;
}
}

const char* CMp3FileType::GetExtension()
{
    return ".MP3";
}

bool CMp3FileType::IsMpegAudioSync(BYTE byte0, BYTE byte1)
{
    return byte0 == 0xFF && (byte1 == 0xFA || byte1 == 0xFB || byte1 == 0xFC || byte1 == 0xFD || byte1 == 0xF5);
}

DWORD CMp3FileType::ParseFrameHeader(DWORD h)
{
    m_layer = (int)((4 - (h >> 17)) & 3);
    m_bitrateIndex = (int)((h >> 12) & 15);
    m_sampleRateIndex = (int)((h >> 10) & 3);
    m_padding = (int)((h >> 9) & 1);
    m_frameLength = 0;
    if (m_layer == 0 || m_bitrateIndex >= 15 || m_sampleRateIndex >= 3)
        return 0;
    DWORD bitrate = kBitRates[m_layer - 1][m_bitrateIndex] * 1000;
    DWORD rate = kSampleRates[m_sampleRateIndex];
    if (m_layer == 1) {
        DWORD slots = bitrate * 12 / rate + (m_sampleRateIndex == 0 && m_padding ? 1 : 0);
        m_frameLength = 4 * slots;
    } else {
        m_frameLength = bitrate * 144 / rate + (DWORD)m_padding;
    }
    return m_frameLength;
}

int CMp3FileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    m_hasId3 = 0;
    m_rawHeader = MediaBe32(header);
    m_syncOk = IsMpegAudioSync(header[0], header[1]);
    if (!m_syncOk) {
        if (!HasId3Tag(header))
            return 0;
        m_hasId3 = 1;
    } else {
        DWORD length = ParseFrameHeader(m_rawHeader);
        if (length < 1 || length > kLongestFrame)
            return 0;
    }
    return WalkFrames(doc, reader, sectorLow, sectorHigh, header, size);
}

DWORD CMp3FileType::WalkFramesFrom(CStructureBytes& bytes, DWORD p)
{
    // Only the frame headers are read; the bytes between them are skipped.
    m_framesWalked = 0;
    while (p <= kWalkLimit) {
        BYTE h[4] = {};
        bytes.ReadAt(h, p, sizeof h);
        m_syncOk = IsMpegAudioSync(h[0], h[1]);
        if (!m_syncOk)
            break;
        DWORD length = ParseFrameHeader(MediaBe32(h));
        if (length == 0 || length > kLongestFrame)
            break;
        p += length;
        ++m_framesWalked;
    }
    return p;
}

int CMp3FileType::WalkFrames(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                             const BYTE* header, DWORD* size)
{
    if (IsClaimedCluster(doc, sectorLow, sectorHigh))
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    CStructureBytes bytes(r);
    DWORD p = 0;
    if (m_hasId3 && !FindFirstFrame(doc, bytes, &p)) {
        CloseIfOwn(local, reader);
        return 0;
    }
    p = WalkFramesFrom(bytes, p);
    // Two frames in a row make a stream of any length; it ends with its last
    // frame, or with the version 1 tag behind it.
    bool stream = m_framesWalked >= kLeastFrames && p < kWalkLimit;
    if (stream || (header[0] == 0xFF && header[1] == 0xF5)) {
        BYTE tag[3] = {};
        if (bytes.ReadAt(tag, p, sizeof tag) == sizeof tag && BytesAre(tag, "TAG"))
            p += kId3v1Bytes;
        CloseIfOwn(local, reader);
        *size = p;
        return 1;
    }
    CloseIfOwn(local, reader);
    return 0;
}

int CMp3FileType::FindFirstFrame(CCorvessaDoc* doc, CStructureBytes& bytes, DWORD* position)
{
    const DWORD b = MediaClusterBytes(doc);
    std::vector<BYTE> buffer(2 * (size_t)b, 0);
    bytes.ReadAt(buffer.data(), 0, b);
    for (DWORD a = b; a < kSyncSearch; a += b) {
        memset(&buffer[b], 0, b);
        bytes.Read(&buffer[b], b);
        for (DWORD i = 0; i < b; ++i)
            if (IsMpegAudioSync(buffer[i], buffer[i + 1])) {
                *position = a - b + i;
                return 1;
            }
        memcpy(buffer.data(), &buffer[b], b);
    }
    return 0;
}

int CMp3FileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
