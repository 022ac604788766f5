/*
 * Walks a document from its signature through fixed header blocks, an optionally deflated body and
 * trailing blocks, checking the structure instead of collecting text. LoadWithName resets the
 * state, runs Walk and turns the last good position into a cluster count. Walk drives
 * ReadParagraph, which recurses through ReadControlBody and ReadParagraphList for nested text. A
 * change between raw and inflated reading goes through SetBodyReading, because the read-ahead
 * block and InflatedOffset share one position. The record readers share m_work, so a value needed
 * later must be taken out before the next read.
 */
#include "doctext/HwpReader.h"

#include "core/DiskVolume.h"
#include "core/KoreanText.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstring>

namespace {

const char kSignature200[] = "HWP Document File V2.00 \x1A\x01\x02\x03\x04\x05";
const char kSignature210[] = "HWP Document File V2.10 \x1A\x01\x02\x03\x04\x05";
// Sub-blocks of one picture at most.
const DWORD kMaxSubBlocks = 65536;
// Control characters: size in 16-bit words (code, data and closing code);
// 0 invalid, -1 long form.
const int kControlWords[32] = {0, -1, -1, -1, -1, -1, -1, 42, 48, 4, 4, 4, -1, 1, 4, 4,
                               4, 4,  4,  4,  4,  4,  3,  5, 3,  3, 123, -1, 11, -1, 2, 2};

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// The casts to DWORD come before the shifts, so a top byte of 0x80 or more does not shift into the
// sign bit of an int.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

}

// The signature must hold 30 readable bytes. The two 2.x forms are compared over their full length
// before the 17-byte prefix, which they share; a V2.10 signature with one wrong byte at its end
// therefore answers 3, not 2.
int HwpVersionFromSignature(const BYTE* signature)
{
    if (!memcmp(signature, kSignature200, HWP_SIGNATURE_SIZE))
        return 1;
    if (!memcmp(signature, kSignature210, HWP_SIGNATURE_SIZE))
        return 2;
    if (!memcmp(signature, "HWP Document File", 17))
        return 3;
    return 0;
}

// The work buffer must stay larger than the biggest record read into it: sub-blocks are held below
// 2000 bytes, and the largest fixed record is 348.
HwpReader::HwpReader() : m_work(2048), m_ahead(65536) {}

HwpReader::~HwpReader()
{
    CloseSource();
}

// Reading ------------------------------------------------------------------------

bool HwpReader::FillAhead()
{
    // The fill is measured by the growth of the total output, not by Read's result, so a last
    // block shorter than the buffer still counts. Only a gain of zero is a failure.
    const DWORD before = GetTotalOut();
    SetResultMode(0);
    Read(m_ahead.data(), (LONG)m_ahead.size());
    SetResultMode(1);
    m_aheadPosition = 0;
    m_aheadFill = GetTotalOut() - before;
    return m_aheadFill > 0;
}

// Serves a record from the read-ahead block, refilling it as often as needed, so a record may
// straddle two blocks. A null out drops the bytes but still moves the position, which is what
// SkipBytes relies on. After a failure the bytes already taken are gone.
bool HwpReader::ReadBytes(void* out, DWORD n)
{
    if (!m_buffered)
        return Read(out, (LONG)n) != FALSE;
    // The deflated body is read ahead in blocks.
    BYTE* o = (BYTE*)out;
    while (n > 0) {
        if (m_aheadPosition == m_aheadFill) {
            // With the block empty, a request of 65536 bytes or more is inflated straight to its
            // target instead of passing through the buffer.
            if (n >= m_ahead.size())
                return Read(o, (LONG)n) != FALSE;
            if (!FillAhead())
                return false;
        }
        DWORD take = std::min<DWORD>(n, m_aheadFill - m_aheadPosition);
        if (o) {
            memcpy(o, m_ahead.data() + m_aheadPosition, take);
            o += take;
        }
        m_aheadPosition += take;
        n -= take;
    }
    return true;
}

// Unread bytes in the block are dropped here, so Walk checks what is left with FinishBody before
// it goes back to raw reading.
void HwpReader::SetBodyReading(bool compressed)
{
    SetCompressed(compressed ? 1 : 0);
    m_buffered = compressed;
    m_aheadPosition = m_aheadFill = 0;
}

bool HwpReader::SkipBytes(ULONGLONG n)
{
    while (n > 0) {
        // Read takes a signed 32-bit count, so a long skip is cut into pieces of at most 1 GB.
        DWORD piece = (DWORD)std::min<ULONGLONG>(n, 0x40000000);
        if (!ReadBytes(nullptr, piece))
            return false;
        n -= piece;
    }
    return true;
}

bool HwpReader::ReadU8(BYTE& out)
{
    return ReadBytes(&out, 1);
}

bool HwpReader::ReadU16Slow(WORD& out)
{
    BYTE b[2];
    if (!ReadBytes(b, 2))
        return false;
    out = Le16(b);
    return true;
}

bool HwpReader::ReadU32(DWORD& out)
{
    BYTE b[4];
    if (!ReadBytes(b, 4))
        return false;
    out = Le32(b);
    return true;
}

bool HwpReader::ReadSignature(BYTE* out)
{
    return ReadUncompressed(out, HWP_SIGNATURE_SIZE) == (ULONGLONG)HWP_SIGNATURE_SIZE;
}

// Positions ----------------------------------------------------------------------

LONGLONG HwpReader::InflatedOffset() const
{
    // Inflating runs ahead of the walk, so the unread part of the block is taken off: 65536 bytes
    // inflated with 65000 still unread is position 536.
    if (m_compressedBody && m_reading)
        return (LONGLONG)GetTotalOut() - (LONGLONG)(m_aheadFill - m_aheadPosition);
    return (LONGLONG)TellSource();
}

DWORD HwpReader::ClusterSize() const
{
    const CDiskVolume* volume = m_document ? m_document->m_volume : nullptr;
    DWORD size = volume ? (DWORD)volume->m_sectorsPerCluster * volume->m_sectorSize : 0;
    return size ? size : 512;
}

DWORD HwpReader::ClusterOf(LONGLONG inflated, LONGLONG source) const
{
    // Without a map the source position counts the bytes passed, and one less names the cluster of
    // the last byte read: with 512-byte clusters, 512 gives 0 and 513 gives 1. Position 0 also
    // gives 0, as the division truncates towards zero.
    if (m_clusterMap.empty())
        return (DWORD)((source - 1) / (LONGLONG)ClusterSize());
    // Entries that are still unknown (-1) answer the last index.
    const size_t last = m_clusterMap.size() - 2;
    for (size_t i = 0; i < last; ++i)
        if (m_clusterMap[i] != -1 && m_clusterMap[i + 1] != -1 && m_clusterMap[i] <= inflated &&
            inflated < m_clusterMap[i + 1])
            return (DWORD)i;
    return (DWORD)last;
}

// Called after each complete paragraph, nested ones included. The good position follows the walk
// inside a cluster but stays behind when a paragraph crosses into another one. In a raw body with
// 512-byte clusters, going from 500 to 600 keeps 500 as good; a next paragraph ending at 700 lies
// in the same cluster as 600 and makes 700 good.
void HwpReader::AdvancePositions()
{
    const LONGLONG inflated = InflatedOffset();
    const LONGLONG source = (LONGLONG)TellSource();
    bool sameCluster = m_clusterMap.empty()
                           ? ClusterOf(0, source) == ClusterOf(0, m_previousSource)
                           : ClusterOf(inflated, 0) == ClusterOf(m_previousInflated, 0);
    if (sameCluster) {
        m_goodInflated = inflated;
        m_goodSource = source;
    } else {
        m_goodInflated = m_previousInflated;
        m_goodSource = m_previousSource;
    }
    m_previousInflated = m_currentInflated = inflated;
    m_previousSource = m_currentSource = source;
}

void HwpReader::MarkCurrent()
{
    m_currentInflated = m_previousInflated = m_goodInflated = InflatedOffset();
    m_currentSource = m_previousSource = m_goodSource = (LONGLONG)TellSource();
}

// Moves the good position to the point of failure as well. LoadWithName then leaves out the
// cluster in which the walk stopped.
void HwpReader::MarkDamaged()
{
    m_damaged = 1;
    MarkCurrent();
}

// Records ------------------------------------------------------------------------

bool HwpReader::ReadCharShape(bool check)
{
    BYTE* b = m_work.data();
    if (!ReadBytes(b, 31))
        return false;
    return !check || (b[23] <= 7 && b[24] <= 7 && b[25] <= 100);
}

bool HwpReader::ReadParaShape()
{
    BYTE* b = m_work.data();
    if (!ReadBytes(b, 187))
        return false;
    return b[11] <= 7 && b[181] <= 1 && b[182] <= 1;
}

// Reads what follows a control code and returns how many further 16-bit positions it takes in the
// paragraph, or -1. Code 9 has 4 words: 4 data bytes and the repeated code are read and 3 is
// returned, the opening code being counted by the caller. The long form also returns 3, for its
// length and closing code; the bytes it skips do not count as positions. A closing code that
// differs from the opening one is a failure.
int HwpReader::ReadControlChar(WORD code)
{
    int words = kControlWords[code & 31];
    if (words == -1) {
        DWORD length;
        WORD again;
        if (!ReadU32(length) || !ReadU16(again) || again != code || !SkipBytes(length))
            return -1;
        return 3;
    }
    if (code == 22 && m_version >= 2)
        words = 22;
    else if (code == 28 && m_version >= 2)
        words = 32;
    int data = words - 2;
    if (data < 0)
        return 0;
    WORD again;
    if (!ReadBytes(m_work.data(), (DWORD)data * 2) || !ReadU16(again) || again != code)
        return -1;
    return data + 1;
}

bool HwpReader::ReadCellInfo(DWORD count)
{
    return SkipBytes((ULONGLONG)count * 27);
}

// Reads a chain of sub-blocks: a size, that many bytes, then two length-prefixed parts. Bit 1 of
// the flags opens a child chain and bit 0 says that a sibling follows; a block under 4 bytes has
// no flags and ends its chain. left and blocks are shared through the whole recursion, so the byte
// budget and the block limit hold for the tree and not for one level.
bool HwpReader::ReadSubBlocks(ULONGLONG& left, int depth, DWORD& blocks)
{
    if (depth > HWP_MAX_NESTING)
        return false;
    for (;;) {
        if (++blocks > kMaxSubBlocks || left < 4)
            return false;
        DWORD size;
        if (!ReadU32(size))
            return false;
        left -= 4;
        if (size >= 2000 || size > left || !ReadBytes(m_work.data(), size))
            return false;
        left -= size;
        WORD flags = size >= 4 ? Le16(m_work.data() + 2) : 0;
        for (int k = 0; k < 2; ++k) {
            DWORD n;
            if (left < 4 || !ReadU32(n))
                return false;
            left -= 4;
            if (n > left || !SkipBytes(n))
                return false;
            left -= n;
        }
        if ((flags & 2) && !ReadSubBlocks(left, depth + 1, blocks))
            return false;
        if (!(flags & 1))
            return true;
    }
}

// Reads paragraphs until the empty one that closes the list, for which ReadParagraph returns 1. A
// list without that end runs into the following data and fails there or at the end of the input.
int HwpReader::ReadParagraphList(int depth)
{
    for (;;) {
        int r = ReadParagraph(depth);
        if (r < 0)
            return -1;
        if (r == 1)
            return 0;
    }
}

bool HwpReader::ReadControlBody(WORD code, int depth)
{
    BYTE* b = m_work.data();
    switch (code) {
    case 10: {
        if (!ReadBytes(b, 84))
            return false;
        // The count is copied before the nested lists overwrite the work buffer. The loop runs one
        // list past it: 2 cells mean 54 bytes of cell info and three lists.
        DWORD cells = Le16(b + 80);
        ReadCellInfo(cells);
        for (DWORD i = 0; i <= cells; ++i)
            if (ReadParagraphList(depth + 1) < 0)
                return false;
        return true;
    }
    case 11: {
        DWORD size = m_version == 1 ? 124 : m_version == 2 ? 156 : 348;
        if (!ReadBytes(b, size))
            return false;
        if (m_version == 3) {
            // left is the size of the variable part after the 348 bytes. Each successful read
            // lowers it, so the final skip lands on the paragraph list.
            ULONGLONG left = Le32(b);
            if (b[74] == 3 && left >= 4) {
                DWORD n;
                if (!ReadU32(n))
                    return false;
                left -= 4;
                if (n > left || !SkipBytes(n))
                    return false;
                left -= n;
                DWORD blocks = 0;
                // The outcome is not used: left is already lowered by what was read, so the skip
                // below passes the remainder even when the tree is rejected.
                ReadSubBlocks(left, 0, blocks);
            }
            if (!SkipBytes(left))
                return false;
        }
        return ReadParagraphList(depth + 1) == 0;
    }
    case 14:
        return ReadBytes(b, 84);
    case 15:
    case 16:
    case 17:
        if (!ReadBytes(b, code == 15 ? 8 : code == 16 ? 10 : 14))
            return false;
        return ReadParagraphList(depth + 1) == 0;
    default:
        return true;
    }
}

// Returns 0 for a paragraph read whole, 1 for the empty one that ends a list and -1 for a failure.
// A failure by content or a short read leaves m_damaged and the good position alone, so that
// position still names the last complete paragraph; only too deep nesting marks damage here.
int HwpReader::ReadParagraph(int depth)
{
    if (depth > HWP_MAX_NESTING) {
        MarkDamaged();
        return -1;
    }
    BYTE h[12];
    if (!ReadBytes(h, sizeof h))
        return -1;
    const BYTE samePrevious = h[0];
    const DWORD chars = Le16(h + 1);
    const DWORD lines = Le16(h + 3);
    const BYTE hasShapes = h[5];
    const DWORD special = Le32(h + 7);
    // Even the empty closing paragraph carries a character shape, so it takes 12 + 31 = 43 bytes.
    // Testing the count before this read would leave the next structure 31 bytes off.
    if (!ReadCharShape(hasShapes != 0))
        return -1;
    if (chars == 0)
        return 1;
    if (samePrevious == 0 && !ReadParaShape())
        return -1;
    if (!SkipBytes((ULONGLONG)lines * 14))
        return -1;
    if (hasShapes) {
        // One byte per character: 1 repeats the shape before it, 0 is followed by a shape of its
        // own.
        for (DWORD i = 0; i < chars; ++i) {
            BYTE same;
            if (!ReadU8(same) || same > 1)
                return -1;
            if (same == 0 && !ReadCharShape(true))
                return -1;
        }
    }
    if (special != 0) {
        // Positions count 16-bit words, control data included. With 5 words, code 9 at position 0
        // takes 0 to 3 and the closing 13 must stand at 4. The same code at position 2 would reach
        // 6 and fail the check after the loop.
        DWORD position = 0;
        bool ended = false;
        while (position < chars) {
            WORD code;
            if (!ReadU16(code) || code == 0)
                return -1;
            if (code == 13) {
                if (position != chars - 1)
                    return -1;
                ended = true;
                ++position;
                break;
            }
            ++position;
            if (code >= 32)
                continue;
            int further = ReadControlChar(code);
            if (further < 0)
                return -1;
            position += (DWORD)further;
            if (code == 10 || code == 11 || (code >= 14 && code <= 17)) {
                // The body's own reading is not judged; its paragraph lists are.
                if (!ReadControlBody(code, depth))
                    return -1;
            }
        }
        if (position > chars || !ended)
            return -1;
    } else {
        // Without special characters the text is read in one piece: the last code must be 13 and
        // the ones before it at least 32. The buffer only grows, so later paragraphs reuse it.
        if (m_codes.size() < (size_t)chars * 2)
            m_codes.resize((size_t)chars * 2);
        if (!ReadBytes(m_codes.data(), chars * 2))
            return -1;
        for (DWORD i = 0; i < chars; ++i) {
            WORD code = Le16(m_codes.data() + 2 * i);
            if (i + 1 < chars ? code < 32 : code != 13)
                return -1;
        }
    }
    AdvancePositions();
    return 0;
}

// The decoded bytes left after the body's structures (the deflate stream is
// driven to its end so that the raw reading goes on after it); false when
// more than four are left.
bool HwpReader::FinishBody()
{
    // Decoded bytes wait in two places, the read-ahead block and the inflater. Room for 8 more is
    // offered below, so that an excess over four can be seen.
    DWORD left = (m_aheadFill - m_aheadPosition) + GetPendingCount();
    if (left > 4)
        return false;
    // A stream cut short or broken ends in an error, not at its last block.
    if (GetEngineState() == INFLATE_STATE_DONE)
        return GetSource()->GetStopError() == 0;
    BYTE rest[8];
    const DWORD before = GetTotalOut();
    SetResultMode(0);
    Read(rest, (LONG)sizeof rest);
    SetResultMode(1);
    left += GetTotalOut() - before;
    return left <= 4 && GetEngineState() == INFLATE_STATE_DONE && GetSource()->GetStopError() == 0;
}

// The walk --------------------------------------------------------------------

int HwpReader::LoadWithName(int resume, char* name)
{
    // The count starts as the full list, which is what a caller sees when the input is no such
    // document. m_paragraphListStart is left out of the reset because Walk uses it when resume is
    // set.
    m_clustersUsed = GetClusterCount();
    m_ext1Offset = m_ext2Offset = 0;
    m_ext1Length = m_ext2Length = 0;
    m_damaged = 0;
    m_clusterMap.clear();
    m_stage = 0;
    m_compressedBody = false;
    m_reading = false;
    m_endOffset = 0;
    m_currentInflated = m_previousInflated = m_goodInflated = 0;
    m_currentSource = m_previousSource = m_goodSource = 0;
    SetBodyReading(false);
    if (name)
        name[0] = 0;
    int result = Walk(resume, name);
    SetBodyReading(false);
    m_reading = false;
    if (result == HWP_NOT_HWP) {
        m_clusterMap.clear();
        return result;
    }
    // The good position gives a cluster index, so one is added to make a count, except after
    // marked damage, where the cluster of the failure is left out. This comes before the map is
    // cleared, as ClusterOf depends on it. Fewer clusters than the explicit list holds replaces
    // even a complete result: 8 used of 10 gives HWP_OUT_OF_RANGE.
    m_clustersUsed = ClusterOf(m_goodInflated, m_goodSource) + (m_damaged ? 0 : 1);
    m_clusterMap.clear();
    return m_clustersUsed < GetClusterCount() ? HWP_OUT_OF_RANGE : result;
}

int HwpReader::Walk(int resume, char* name)
{
    BYTE signature[HWP_SIGNATURE_SIZE];
    if (!ReadSignature(signature))
        return HWP_NOT_HWP;
    m_version = HwpVersionFromSignature(signature);
    if (m_version == 0)
        return HWP_NOT_HWP;
    BYTE info[HWP_DOC_INFO_SIZE];
    if (!ReadDocInfo(info)) {
        MarkDamaged();
        return HWP_DAMAGED;
    }
    // Both values are needed after the summary is read: whether the body is deflated, and the byte
    // length of the info blocks between summary and body.
    const bool compressed = info[124] != 0;
    const DWORD infoLength = Le16(info + 126);
    m_summaryOffset = TellSource();
    BYTE summary[HWP_SUMMARY_SIZE];
    if (!ReadSummary(summary)) {
        MarkDamaged();
        return HWP_DAMAGED;
    }
    if (name) {
        // Control characters are dropped; a zero ends the title.
        WORD codes[56];
        int count = 0;
        for (int i = 0; i < 56; ++i) {
            WORD code = Le16(summary + 2 * i);
            if (code == 0)
                break;
            if (code >= 32)
                codes[count++] = code;
        }
        BYTE text[2 * 56 + 1];
        int n = count ? HwpCharsToKsText(codes, text, count, true) : 0;
        if (n > 0) {
            // At most 56 two-byte codes make 112 bytes, and the 5 copied here include the
            // terminator, which fills HWP_NAME_SIZE exactly. A title that converts to nothing
            // leaves the name empty.
            memcpy(name, text, (size_t)n);
            memcpy(name + n, ".HWP", 5);
        }
    }
    if (m_version >= 2) {
        ULONGLONG done = 0;
        // Each block counts its 4-byte head as well as its data. The last one is read whole even
        // if it passes infoLength.
        while (done < infoLength) {
            WORD id, length;
            if (!ReadU16(id) || !ReadU16(length) || !SkipBytes(length)) {
                MarkDamaged();
                return HWP_DAMAGED;
            }
            done += 4u + length;
        }
    }
    // Set before the first body read so that InflatedOffset counts decoded bytes from here on;
    // everything up to this point was read raw.
    m_compressedBody = compressed;
    m_reading = true;
    if (compressed) {
        SetBodyReading(true);
        if (GetClusterCount() > 0) {
            try {
                m_clusterMap.assign((size_t)GetClusterCount() + 2, -1);
            } catch (const std::bad_alloc&) {
                return HWP_DAMAGED;
            }
            m_clusterMap.back() = 0;
        } else {
            resume = 0;
        }
    } else {
        resume = 0;
    }
    if (resume && m_paragraphListStart > 0) {
        if (!SkipBytes((ULONGLONG)m_paragraphListStart))
            return HWP_DAMAGED;
    } else {
        const int groups = m_version == 1 ? 5 : 7;
        for (int g = 0; g < groups; ++g) {
            WORD count;
            if (!ReadU16(count)) {
                MarkDamaged();
                return HWP_DAMAGED;
            }
            // 1023 entries is the most a group may have; 1024 and counts with the top bit set end
            // the walk as out of range, not as plain damage.
            if ((short)count < 0 || count >= 1024) {
                MarkDamaged();
                return HWP_OUT_OF_RANGE;
            }
            if (!SkipBytes((ULONGLONG)count * 40)) {
                MarkDamaged();
                return HWP_DAMAGED;
            }
        }
        WORD styles;
        if (!ReadU16(styles)) {
            MarkDamaged();
            return HWP_DAMAGED;
        }
        // Each style takes 20 + 31 + 187 = 238 bytes, and its shapes are checked like those in
        // paragraphs.
        for (DWORD s = 0; s < styles; ++s)
            if (!SkipBytes(20) || !ReadCharShape(true) || !ReadParaShape()) {
                MarkDamaged();
                return HWP_DAMAGED;
            }
    }
    // The good position starts at the paragraph list, so a failure in the first paragraph still
    // has a place to report.
    MarkCurrent();
    m_stage = 1;
    int r;
    while ((r = ReadParagraph(0)) == 0) {
    }
    m_paragraphListStart = m_goodInflated;
    if (r < 0)
        return HWP_DAMAGED;
    m_stage = 2;
    if (m_version == 3) {
        MarkCurrent();
        for (;;) {
            DWORD id, length;
            // A zero id ends this list at once and has no length after it, unlike the closing
            // block of the trailing list, whose length is read.
            if (!ReadU32(id)) {
                MarkDamaged();
                return HWP_DAMAGED;
            }
            if (id == 0)
                break;
            if (id > 6) {
                MarkDamaged();
                return HWP_OUT_OF_RANGE;
            }
            if (!ReadU32(length) || !SkipBytes(length)) {
                MarkDamaged();
                return HWP_DAMAGED;
            }
        }
    }
    // FinishBody runs for a compressed body of whatever version, since it also drives the stream
    // to its end; only for version 3 does its answer fail the walk.
    if (compressed && !FinishBody() && m_version == 3) {
        MarkDamaged();
        return HWP_DAMAGED;
    }
    // From here on positions are source offsets, and with the map gone ClusterOf works from them
    // too.
    SetBodyReading(false);
    m_reading = false;
    m_clusterMap.clear();
    ULONGLONG end = TellSource();
    if (m_version == 3) {
        DWORD first, second;
        // Nothing in the trailing part can fail the walk. end moves on only after the two values
        // or a whole block, so a cut leaves it at the last complete piece.
        if (ReadU32(first) && ReadU32(second)) {
            end = TellSource();
            for (;;) {
                DWORD id, length;
                if (!ReadU32(id) || !(id & 0x80000000u) || (id & 0x7FFFFFFFu) > 6)
                    break;
                const DWORD kind = id & 0x7FFFFFFFu;
                // The length has not been read yet, so the data begins 4 bytes further on. An id
                // of 0x80000001 is kind 1.
                if (kind == 1)
                    m_ext1Offset = TellSource() + 4;
                else if (kind == 2)
                    m_ext2Offset = TellSource() + 4;
                if (!ReadU32(length))
                    break;
                if (kind == 1)
                    m_ext1Length = length;
                else if (kind == 2)
                    m_ext2Length = length;
                if (!SkipBytes(length))
                    break;
                end = TellSource();
                if (kind == 0)
                    break;
            }
        }
    }
    m_endOffset = end;
    // With the good source position at the end, the cluster count also covers the trailing blocks.
    m_currentInflated = m_previousInflated = m_goodInflated = (LONGLONG)end;
    m_currentSource = m_previousSource = m_goodSource = (LONGLONG)end;
    return HWP_COMPLETE;
}

BOOL HwpReader::GetDocumentLength(ULONGLONG* length, char* name)
{
    int r = LoadWithName(0, name);
    if (r == HWP_NOT_HWP)
        return FALSE;
    // A walk that ends as HWP_OUT_OF_RANGE for using too few clusters also gives 0 here, although
    // m_endOffset is set.
    if (length)
        *length = r == HWP_COMPLETE ? m_endOffset : 0;
    return TRUE;
}
