// The loaders: bit readers, decode trees, the Canon and Nikon decoders and
// the per-camera unpacking of the sensor data into the image.
#include "preview/CameraRawDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Code tables: 16 counts, then the symbols in code order.
const BYTE kCrwFirst[3][29] = {
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 5, 6, 2, 7, 1, 8, 9, 0, 10, 11, 255},
    {0, 2, 2, 3, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 3, 2, 4, 1, 5, 0, 6, 7, 9, 8, 10, 11, 255},
    {0, 0, 6, 3, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 7, 4, 8, 3, 9, 2, 0, 10, 1, 11, 255},
};
const BYTE kCrwSecond[3][180] = {
    {0, 2, 2, 2, 1, 4, 2, 1, 2, 5, 1, 1, 0, 0, 0, 139, 3, 4, 2, 5, 1, 6, 7, 8, 18, 19, 17, 20, 9, 21, 34, 0, 33,
        22, 10, 240, 35, 23, 36, 49, 50, 24, 25, 51, 37, 65, 52, 66, 53, 81, 54, 55, 56, 41, 121, 38, 26, 57, 86,
        87, 40, 39, 82, 85, 88, 67, 118, 89, 119, 84, 97, 249, 113, 120, 117, 150, 151, 73, 183, 83, 215, 116, 182,
        152, 71, 72, 149, 105, 153, 145, 250, 184, 104, 181, 185, 214, 247, 216, 103, 70, 69, 148, 137, 248, 129,
        213, 246, 180, 136, 177, 42, 68, 114, 217, 135, 102, 212, 245, 58, 167, 115, 169, 168, 134, 98, 199, 101,
        200, 201, 161, 244, 209, 233, 90, 146, 133, 166, 231, 147, 232, 193, 198, 122, 100, 225, 74, 106, 230, 179,
        241, 211, 165, 138, 178, 154, 186, 132, 164, 99, 229, 197, 243, 210, 196, 130, 170, 218, 228, 242, 202, 131,
        163, 162, 195, 234, 194, 226, 227, 255, 255},
    {0, 2, 2, 1, 4, 1, 4, 1, 3, 3, 1, 0, 0, 0, 0, 140, 2, 3, 1, 4, 5, 18, 17, 6, 19, 7, 8, 20, 34, 9, 33, 0, 35,
        21, 49, 50, 10, 22, 240, 36, 51, 65, 66, 25, 23, 37, 24, 81, 52, 67, 82, 41, 53, 97, 57, 113, 98, 54, 83, 38,
        56, 26, 55, 129, 39, 145, 121, 85, 69, 40, 114, 89, 161, 177, 68, 105, 84, 88, 209, 250, 87, 225, 241, 185,
        73, 71, 99, 106, 249, 86, 70, 168, 42, 74, 120, 153, 58, 117, 116, 134, 101, 193, 118, 182, 150, 214, 137,
        133, 201, 245, 149, 180, 199, 247, 138, 151, 184, 115, 183, 216, 217, 135, 167, 122, 72, 130, 132, 234, 244,
        166, 197, 90, 148, 164, 198, 146, 195, 104, 181, 200, 228, 229, 230, 233, 162, 163, 227, 194, 102, 103, 147,
        170, 212, 213, 231, 248, 136, 154, 215, 119, 196, 100, 226, 152, 165, 202, 218, 232, 243, 246, 169, 178,
        179, 242, 210, 131, 186, 211, 255, 255},
    {0, 0, 6, 2, 1, 3, 3, 2, 5, 1, 2, 2, 8, 10, 0, 117, 4, 5, 3, 6, 2, 7, 1, 8, 9, 18, 19, 20, 17, 21, 10, 22, 23,
        240, 0, 34, 33, 24, 35, 25, 36, 50, 49, 37, 51, 56, 55, 52, 53, 54, 57, 121, 87, 88, 89, 40, 86, 120, 39, 65,
        41, 119, 38, 66, 118, 153, 26, 85, 152, 151, 249, 72, 84, 150, 137, 71, 183, 73, 250, 117, 104, 182, 103, 105,
        185, 184, 216, 82, 215, 136, 181, 116, 81, 70, 217, 248, 58, 214, 135, 69, 122, 149, 213, 246, 134, 180, 169,
        148, 83, 42, 168, 67, 245, 247, 212, 102, 167, 90, 68, 138, 201, 232, 200, 231, 154, 106, 115, 74, 97, 199,
        244, 198, 101, 233, 114, 230, 113, 145, 147, 166, 218, 146, 133, 98, 243, 197, 178, 164, 132, 186, 100, 165,
        179, 210, 129, 229, 211, 170, 196, 202, 242, 177, 228, 209, 131, 99, 234, 195, 226, 130, 241, 163, 194, 161,
        193, 227, 162, 225, 255, 255},
};
// Each symbol is the bit length of the difference that follows its code, as LoadNikonCompressedRaw
// reads it.
const BYTE kNikonTree[29] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12};
} // namespace

// --- Bit readers ---------------------------------------------------------

unsigned CCameraRawDecoder::GetBits(int n)
{
    // Asking for no bits leaves the buffer alone. A negative count instead empties it and refills
    // from the stream's current place, so it must follow a seek, or bits read ahead from the old
    // place would come out first.
    if (n == 0)
        return 0;
    unsigned result = 0;
    if (n < 0) {
        m_bitBuffer = 0;
        m_bitCount = 0;
    } else {
        // A request for more than is buffered is cut to what is there. The refill below leaves 25
        // to 32 bits, so later requests up to 25 bits are met in full.
        if (n > m_bitCount)
            n = m_bitCount;
        // The left shift drops bits already handed out, the right shift leaves the next n at the
        // bottom. With 27 bits unread and n = 12 the shifts are 5 and 20. The test for zero avoids
        // a shift by 32, which is undefined.
        result = n ? m_bitBuffer << (32 - m_bitCount) >> (32 - n) : 0;
        m_bitCount -= n;
    }
    while (m_bitCount < 25) {
        BYTE c = 0;
        // Past the end of the stream the reader supplies zero bits, so decoders run on to their
        // full count and need no end check.
        if (!NextByte(c))
            c = 0;
        m_bitBuffer = (m_bitBuffer << 8) | c;
        // With m_zeroAfterFF set, the byte after each 0xFF is taken from the stream but never
        // enters the buffer or the bit count.
        if (c == 0xFF && m_zeroAfterFF) {
            BYTE skip;
            NextByte(skip);
        }
        m_bitCount += 8;
    }
    return result;
}

// Unlike GetBits this reads bytes only when they are needed, has no rule for 0xFF and keeps its
// own buffer, so the two readers must not be mixed on one run of data. A negative count starts
// afresh after a seek, and also clears m_plainReset, which otherwise makes every read return 0.
unsigned CCameraRawDecoder::GetBitsPlain(int n)
{
    if (n < 0) {
        m_plainBuffer = 0;
        m_plainCount = 0;
        m_plainReset = 0;
        return 0;
    }
    if (n == 0 || m_plainReset)
        return 0;
    // With at most 24 bits asked for, the loop adds its last byte to no more than 23, so the count
    // never passes 31 and fits the buffer.
    if (n > 24)
        n = 24;
    while (m_plainCount < n) {
        BYTE c = 0;
        if (!NextByte(c))
            c = 0;
        m_plainBuffer = (m_plainBuffer << 8) | c;
        m_plainCount += 8;
    }
    m_plainCount -= n;
    // For n = 12 on an empty buffer two bytes are read and 4 bits stay behind: a left shift by 16
    // drops older bits, a right shift by 20 drops those 4.
    return m_plainBuffer << (32 - n - m_plainCount) >> (32 - n);
}

// --- Decode trees --------------------------------------------------------

void CCameraRawDecoder::MakeDecoder(Node* pool, int poolSize, int node, const BYTE* table, int tableSize, int level)
{
    // Level 0 is the outer call. It resets the two counters that the whole recursion shares: the
    // next unused node and the number of leaves made so far.
    if (level == 0) {
        m_nextFree = node;
        m_leafCount = 0;
    }
    ++m_nextFree;
    // Adds up counts until they pass the number of leaves made, so added becomes the code length
    // of the next leaf. With counts 0, 1, 5 the first leaf gives added = 2, and the five after it
    // give 3.
    int sum = 0, added = 0;
    while (sum <= m_leafCount && added < 16)
        sum += table[added++];
    Node& n = pool[node];
    if (level < added && m_nextFree + 1 < poolSize) {
        // The child takes the next unused node and advances m_nextFree itself on entry, so the
        // number must be stored before the recursive call.
        n.branch[0] = m_nextFree;
        MakeDecoder(pool, poolSize, m_nextFree, table, tableSize, level + 1);
        // The left subtree used up the pool. The node is turned back into a leaf, so decoding
        // can't follow a branch that has no right half.
        if (m_nextFree >= poolSize) {
            n.branch[0] = 0;
            n.leaf = 0;
            return;
        }
        n.branch[1] = m_nextFree;
        MakeDecoder(pool, poolSize, m_nextFree, table, tableSize, level + 1);
    } else {
        // Paths that no code takes end in leaves of symbol 255.
        int at = 16 + m_leafCount++;
        // A zero in branch[0] marks a leaf. Node 0 is the root and never a child, so no real
        // branch has that number.
        n.branch[0] = n.branch[1] = 0;
        n.leaf = at < tableSize ? table[at] : 255;
    }
}

// Walks from the root by one bit a step until it meets a leaf. The result can be 255 where a path
// has no symbol, and the limit of 32 steps ends the walk whatever the nodes hold.
int CCameraRawDecoder::DecodeTree(const Node* tree, int root)
{
    int node = root;
    for (int steps = 0; tree[node].branch[0] && steps < 32; ++steps)
        node = tree[node].branch[GetBits(1) ? 1 : 0];
    return tree[node].leaf;
}

// Must run before DecompressCrw. A number above 2 selects the third pair of tables, and clearing
// the pools first makes each node that isn't built a leaf.
void CCameraRawDecoder::InitCrwTables(unsigned n)
{
    if (n > 2)
        n = 2;
    memset(m_first, 0, sizeof m_first);
    memset(m_second, 0, sizeof m_second);
    MakeDecoder(m_first, 32, 0, kCrwFirst[n], (int)sizeof kCrwFirst[n], 0);
    MakeDecoder(m_second, 512, 0, kCrwSecond[n], (int)sizeof kCrwSecond[n], 0);
}

// Builds into m_first, the same pool InitCrwTables fills, so the CRW tables are gone after this
// and must be built again before CRW data is decoded.
void CCameraRawDecoder::BuildNikonTree()
{
    memset(m_first, 0, sizeof m_first);
    MakeDecoder(m_first, 32, 0, kNikonTree, (int)sizeof kNikonTree, 0);
}

// --- Image ---------------------------------------------------------------

bool CCameraRawDecoder::AllocateImage()
{
    // Dropped first, so that each failure below leaves a null image and not one of an earlier
    // size. The product is taken in long long so that it can't overflow before it is compared.
    m_image.reset();
    if (m_height <= 0 || m_width <= 0 || (long long)m_height * m_width > RAW_MAX_PIXELS)
        return false;
    // Four words a pixel, one for each filter colour. The trailing parentheses zero them, so
    // pixels that a loader never reaches read as 0.
    m_image.reset(new (std::nothrow) WORD[(size_t)m_height * m_width * 4]());
    return m_image != nullptr;
}

// Writes only the word of the colour the filter has at this place and leaves the other three.
// Positions outside the image are dropped, and the value is cut to 16 bits.
void CCameraRawDecoder::Put(int row, int col, unsigned value)
{
    if (row >= 0 && col >= 0 && row < m_height && col < m_width)
        Pixel(row, col)[FilterColour(m_filters, row, col)] = (WORD)value;
}

void CCameraRawDecoder::ReportRow(int row)
{
    // Loading takes the span from 20 to 64: row 500 of 1000 gives 20 + 22 = 42. The test guards
    // the division.
    if (m_height > 0)
        Report(20 + row * 45 / m_height);
}

// --- CRW -----------------------------------------------------------------

void CCameraRawDecoder::DecompressCrw(WORD* output, int count)
{
    // A null output means start, not decode: count is then a byte offset in the stream, and the
    // state carried between blocks is cleared.
    if (!output) {
        m_crwCarry = 0;
        m_crwPixel = 0;
        SeekStream((ULONGLONG)(unsigned)count);
        GetBits(-1);
        return;
    }
    // Here count is a number of blocks, and output must have room for 64 values for each of them.
    while (count--) {
        int diff[64] = {};
        for (int i = 0; i < 64; ++i) {
            int leaf = i ? DecodeSecond() : DecodeFirst();
            // Symbol 0 ends the block and the remaining differences stay zero. In the first place
            // it only means a difference of zero.
            if (leaf == 0 && i)
                break;
            if (leaf == 0xFF)
                continue;
            // The high four bits are places to skip, the low four the length of the value. Symbol
            // 0x23 skips two places and reads 3 bits.
            i += leaf >> 4;
            int length = leaf & 15;
            if (length == 0)
                continue;
            int value = (int)GetBits(length);
            // A leading 0 bit marks a negative value. With length 3, bits 101 stay 5, while 010 is
            // 2 and becomes 2 - 7 = -5.
            if ((value & (1 << (length - 1))) == 0)
                value -= (1 << length) - 1;
            // A skip can carry i past the block. The bits have been read by then, so the stream
            // stays in step and only the store is left out.
            if (i < 64)
                diff[i] = value;
        }
        // The first difference is coded relative to that of the block before, so blocks can only
        // be decoded in order from the start call.
        diff[0] += m_crwCarry;
        m_crwCarry = diff[0];
        for (int k = 0; k < 64; ++k) {
            // Both running totals start again at 512 at the beginning of each raw row. m_crwPixel
            // keeps counting across calls, so this works even where a row begins inside a block.
            if (m_rawWidth > 0 && m_crwPixel % (unsigned)m_rawWidth == 0)
                m_crwBase[0] = m_crwBase[1] = 512;
            ++m_crwPixel;
            // Even and odd places have separate totals, since neighbours in a row lie under
            // different filter colours.
            m_crwBase[k & 1] += diff[k];
            *output++ = (WORD)m_crwBase[k & 1];
        }
    }
}

int CCameraRawDecoder::HasLowBits()
{
    BYTE test[8192] = {};
    SeekStream(0);
    ReadBytes(test, sizeof test);
    int answer = 1;
    for (int i = 540; i < (int)sizeof test - 1; ++i)
        if (test[i] == 0xFF) {
            // One 0xFF followed by a nonzero byte settles the answer as 1. The answer is 0 only if
            // there is at least one 0xFF and a zero follows each; with none at all it stays 1.
            if (test[i + 1])
                return 1;
            answer = 0;
        }
    return answer;
}

void CCameraRawDecoder::LoadCrwCompressedRaw()
{
    int top = 0, left = 0;
    // Rows above and columns left of the picture, by raw width. Other widths are taken to have no
    // such margin.
    switch (m_rawWidth) {
    case 2144: top = 8, left = 4; break;
    case 2224: top = 6, left = 48; break;
    case 2376: top = 6, left = 12; break;
    case 3152: top = 12, left = 64; break;
    default: break;
    }
    if (m_rawWidth < 8 || m_rawHeight <= 0)
        return;
    std::unique_ptr<WORD[]> pixel(new (std::nothrow) WORD[(size_t)m_rawWidth * 8]);
    if (!pixel)
        return;
    std::unique_ptr<BYTE[]> low;
    const int lowBits = HasLowBits();
    // Samples have 12 bits with the low bits and 10 without, so shifts of 2 and 4 bring both to a
    // 14-bit scale.
    const int shift = 4 - lowBits * 2;
    m_sampleShift = shift;
    if (lowBits) {
        low.reset(new (std::nothrow) BYTE[(size_t)m_rawWidth * 2]);
        if (!low)
            return;
    }
    // The low bits, when present, take two bits a pixel, or a quarter of a byte, ahead of the
    // compressed data, which moves its start by that much.
    DecompressCrw(nullptr, (int)(540 + (LONGLONG)lowBits * m_rawHeight * m_rawWidth / 4));
    LONGLONG black = 0;
    // Bands below the image hold nothing that is stored or counted.
    for (int r = 0; r < m_rawHeight && r - top < m_height; r += 8) {
        // A band is eight raw rows: m_rawWidth / 8 blocks of 64 values fill exactly m_rawWidth * 8
        // when the width divides by 8.
        DecompressCrw(pixel.get(), m_rawWidth / 8);
        if (lowBits) {
            // The bit reader has already read ahead of the decoder. Its buffer is left as it is
            // and only the stream position is restored, so the next band goes on at the right bit.
            ULONGLONG save = Tell();
            SeekStream((ULONGLONG)(26 + (LONGLONG)r * m_rawWidth / 4));
            size_t got = ReadBytes(low.get(), (size_t)m_rawWidth * 2);
            memset(low.get() + got, 0, (size_t)m_rawWidth * 2 - got);
            WORD* p = pixel.get();
            for (int i = 0; i < m_rawWidth * 2; ++i) {
                BYTE c = low[i];
                // Each byte serves four pixels, lowest pair of bits first: 0xE4 gives 0, 1, 2, 3.
                for (int j = 0; j < 8; j += 2, ++p)
                    *p = (WORD)(*p << 2 | (c >> j & 3));
            }
            SeekStream(save);
        }
        for (int j = 0; j < 8; ++j) {
            int row = r + j - top;
            if (row < 0 || row >= m_height)
                continue;
            const WORD* in = pixel.get() + (size_t)j * m_rawWidth;
            for (int x = 0; x < m_rawWidth; ++x) {
                int col = x - left;
                if (col < 0)
                    continue;
                if (col < m_width)
                    Put(row, col, (unsigned)in[x] << shift);
                else
                    black += in[x];
            }
        }
    }
    if (m_rawWidth > m_width && m_height > 0)
        m_black = (int)((black << shift) / ((LONGLONG)(m_rawWidth - m_width) * m_height));
}

// --- Nikon ---------------------------------------------------------------

bool CCameraRawDecoder::IsNikonCompressed()
{
    // Most models are judged by the compression value. For the D100 the data decides: unpacked
    // rows have a filler byte after every 15, so a nonzero byte at 15, 31 and so on means
    // compressed.
    if (strcmp(m_model, "D100") != 0)
        return m_compression == 34713;
    BYTE test[256] = {};
    SeekStream((ULONGLONG)(unsigned)m_dataOffset);
    ReadBytes(test, sizeof test);
    for (int i = 15; i < 256; i += 16)
        if (test[i])
            return true;
    return false;
}

void CCameraRawDecoder::LoadNikonRaw()
{
    if (IsNikonCompressed()) {
        LoadNikonCompressedRaw();
        return;
    }
    m_sampleShift = 2;
    const bool d1x = strcmp(m_model, "D1X") == 0;
    const bool d100 = strcmp(m_model, "D100") == 0;
    const bool interlaced = m_model[0] == 'E';
    SeekStream((ULONGLONG)(unsigned)m_dataOffset);
    GetBits(-1);
    const int half = m_height / 2;
    for (int i = 0; i < m_height; ++i) {
        // Interlaced data has the even rows first, then the odd ones. With a height of 6 the order
        // is 0, 2, 4, 1, 3, 5. Testing half avoids a division by zero when the height is 1.
        int row = interlaced && half ? (i * 2) % m_height + i / half : i;
        // The D1X has four more values in each row. They must be read to keep the rows in step,
        // but aren't stored.
        const int count = m_width + (d1x ? 4 : 0);
        for (int col = 0; col < count; ++col) {
            unsigned v = GetBits(12);
            if (col < m_width)
                Put(row, col, v << 2);
            // Ten values of 12 bits fill 15 bytes, and the sixteenth is skipped.
            if (d100 && col % 10 == 9)
                GetBits(8);
        }
    }
}

void CCameraRawDecoder::LoadNikonCompressedRaw()
{
    m_sampleShift = 2;
    const int extra = strcmp(m_model, "D1X") == 0 ? 4 : 0;
    if (strcmp(m_model, "D100") == 0)
        m_width = 3034;
    BuildNikonTree();
    // The block at m_curveOffset is read in order: four signed starting values, the curve's
    // length, then the curve itself.
    SeekStream((ULONGLONG)(unsigned)m_curveOffset);
    int vertical[4];
    for (int& v : vertical)
        v = (short)Get2();
    const int curveSize = Get2();
    std::vector<WORD> curve;
    try {
        // At least one entry is kept, so the index clamped below is valid even for an empty curve.
        curve.resize((size_t)std::max(curveSize, 1));
    } catch (const std::bad_alloc&) {
        return;
    }
    ReadShorts(curve.data(), curveSize);
    const int last = std::max(curveSize, 1) - 1;
    SeekStream((ULONGLONG)(unsigned)m_dataOffset);
    GetBits(-1);
    for (int row = 0; row < m_height; ++row) {
        int horizontal[2] = {};
        for (int col = 0; col < m_width + extra; ++col) {
            int length = DecodeFirst();
            int diff = 0;
            if (length > 0) {
                diff = (int)GetBits(length);
                if ((diff & (1 << (length - 1))) == 0)
                    diff -= (1 << length) - 1;
            }
            // The first two columns build on the row two above, through vertical, and later ones
            // on the value two to the left, so each follows its own colour. Row 5, column 1 uses
            // vertical[3].
            if (col < 2) {
                int i = 2 * (row & 1) + col;
                vertical[i] += diff;
                horizontal[col] = vertical[i];
            } else {
                horizontal[col & 1] += diff;
            }
            if (col < m_width) {
                // The running value is an index into the curve, and bad data can push it outside,
                // so it is held within the table.
                int p = std::clamp(horizontal[col & 1], 0, last);
                Put(row, col, (unsigned)curve[(size_t)p] << 2);
            }
        }
    }
}

// --- Ten-byte groups -----------------------------------------------------

void CCameraRawDecoder::UnpackPs600Group(const BYTE* b, unsigned* s)
{
    // Bytes 1 and 9 hold the low two bits of four values each, byte 1 from its top pair down and
    // byte 9 from its bottom pair up. With b[0] = 0x80 and 01 on top of b[1], s[0] is 0x201.
    s[0] = b[0] << 2 | b[1] >> 6;
    s[1] = b[2] << 2 | (b[1] >> 4 & 3);
    s[2] = b[3] << 2 | (b[1] >> 2 & 3);
    s[3] = b[4] << 2 | (b[1] & 3);
    s[4] = b[5] << 2 | (b[9] & 3);
    s[5] = b[6] << 2 | (b[9] >> 2 & 3);
    s[6] = b[7] << 2 | (b[9] >> 4 & 3);
    s[7] = b[8] << 2 | b[9] >> 6;
}

void CCameraRawDecoder::UnpackA5Group(const BYTE* b, unsigned* s)
{
    // The ten bytes are 16-bit words with the low byte first. Taken in the order 1, 0, 3, 2 and so
    // on, they form one run of 10-bit values, high bits first.
    s[0] = (b[1] << 2 | b[0] >> 6) & 0xFFFF;
    s[1] = (b[0] << 4 | b[3] >> 4) & 0xFFFF;
    s[2] = (b[3] << 6 | b[2] >> 2) & 0xFFFF;
    s[3] = (b[2] << 8 | b[5]) & 0xFFFF;
    s[4] = (b[4] << 2 | b[7] >> 6) & 0xFFFF;
    s[5] = (b[7] << 4 | b[6] >> 4) & 0xFFFF;
    s[6] = (b[6] << 6 | b[9] >> 2) & 0xFFFF;
    s[7] = (b[9] << 8 | b[8]) & 0xFFFF;
    // The shifts above leave bits of the preceding value on top, which the mask removes.
    for (int i = 0; i < 8; ++i)
        s[i] &= 0x3FF;
}

// Reads from wherever the stream stands, so the caller must have placed it. Eight values come from
// ten bytes, so rowBytes must be at least values / 8 * 10; 1120 bytes give 896 values.
void CCameraRawDecoder::LoadTenByteRows(int rowBytes, int values, bool ps600, bool black)
{
    std::vector<BYTE> data((size_t)rowBytes);
    std::vector<unsigned> row((size_t)values);
    LONGLONG sum = 0;
    const int firstHalf = (m_height + 1) / 2;
    m_sampleShift = 4;
    for (int i = 0; i < m_height; ++i) {
        size_t got = ReadBytes(data.data(), data.size());
        std::fill(data.begin() + (ptrdiff_t)got, data.end(), 0);
        for (int g = 0; g < values / 8; ++g) {
            if (ps600)
                UnpackPs600Group(&data[(size_t)g * 10], &row[(size_t)g * 8]);
            else
                UnpackA5Group(&data[(size_t)g * 10], &row[(size_t)g * 8]);
        }
        // PS600 data has all even rows first, then the odd ones: with a height of 5, i = 0 to 4
        // goes to rows 0, 2, 4, 1, 3.
        int target = ps600 ? (i < firstHalf ? i * 2 : (i - firstHalf) * 2 + 1) : i;
        for (int col = 0; col < m_width && col < values; ++col)
            Put(target, col, row[(size_t)col] << 4);
        // Values to the right of the picture are summed, and their mean, scaled by 16 like the
        // samples, becomes m_black.
        if (black)
            for (int col = m_width; col < values; ++col)
                sum += row[(size_t)col];
        ReportRow(i);
    }
    if (black && values > m_width && m_height > 0)
        m_black = (int)((sum << 4) / ((LONGLONG)(values - m_width) * m_height));
}

void CCameraRawDecoder::LoadPs600Raw()
{
    LoadTenByteRows(1120, 896, true, true);
}

void CCameraRawDecoder::LoadA5Raw()
{
    LoadTenByteRows(1240, 992, false, true);
}

void CCameraRawDecoder::LoadA50Raw()
{
    LoadTenByteRows(1650, 1320, false, true);
}

void CCameraRawDecoder::LoadPro70Raw()
{
    // No black sum here, so m_black keeps the value it had.
    LoadTenByteRows(1940, 1552, false, false);
}

// --- Fuji, Minolta, Kodak ------------------------------------------------

void CCameraRawDecoder::LoadFujiS2Raw()
{
    // The data starts 135,488 bytes after a run of 2,944 values of 2048.
    SeekStream(0);
    int run = 0;
    bool found = false;
    BYTE b[2];
    while (ReadBytes(b, 2) == 2) {
        // The byte order matters only for finding the run. The samples after it are read high byte
        // first whatever m_order says.
        WORD v = m_order == 0x4949 ? (WORD)(b[0] | b[1] << 8) : (WORD)(b[0] << 8 | b[1]);
        run = v == 2048 ? run + 1 : 0;
        if (run == 2944) {
            found = true;
            break;
        }
    }
    // Without the run the start of the data is unknown, so nothing is stored.
    if (!found)
        return;
    SeekStream(Tell() + 135488);
    m_sampleShift = 2;
    std::vector<BYTE> column(5888);
    // The data is stored by columns, the rightmost first, each of 2,944 two-byte values.
    for (int col = m_width - 1; col >= 0; --col) {
        size_t got = ReadBytes(column.data(), column.size());
        std::fill(column.begin() + (ptrdiff_t)got, column.end(), 0);
        for (int row = 0; row < m_height && row < 2944; ++row)
            Put(row, col, (unsigned)(column[(size_t)row * 2] << 8 | column[(size_t)row * 2 + 1]) * 4);
    }
}

void CCameraRawDecoder::LoadMinoltaRaw()
{
    m_sampleShift = 2;
    SeekStream((ULONGLONG)(unsigned)m_dataOffset);
    std::vector<BYTE> data((size_t)m_width * 2);
    for (int row = 0; row < m_height; ++row) {
        size_t got = ReadBytes(data.data(), data.size());
        // At the end of the data the rows that are left keep what the image already held, while a
        // row cut short is filled with zeros.
        if (!got)
            break;
        std::fill(data.begin() + (ptrdiff_t)got, data.end(), 0);
        for (int col = 0; col < m_width; ++col)
            Put(row, col, (unsigned)(data[(size_t)col * 2] << 8 | data[(size_t)col * 2 + 1]) * 4);
    }
}

void CCameraRawDecoder::LoadKodakRaw()
{
    m_sampleShift = 6;
    // The row buffer and the margin both depend on the raw row being at least as wide as the
    // image; otherwise margin + col could fall outside the buffer.
    if (m_rawWidth < m_width || m_rawWidth <= 0)
        return;
    SeekStream((ULONGLONG)(unsigned)m_dataOffset);
    std::vector<BYTE> data((size_t)m_rawWidth);
    const int margin = (m_rawWidth - m_width) / 2;
    LONGLONG black = 0;
    for (int row = 0; row < m_height; ++row) {
        size_t got = ReadBytes(data.data(), data.size());
        if (!got)
            break;
        std::fill(data.begin() + (ptrdiff_t)got, data.end(), 0);
        for (int col = 0; col < m_width; ++col)
            Put(row, col, (unsigned)data[(size_t)(margin + col)] << 6);
        // Two masked columns on each side give four values a row, hence the division by four times
        // the height below.
        if (margin == 2)
            black += data[0] + data[1] + data[(size_t)m_rawWidth - 2] + data[(size_t)m_rawWidth - 1];
    }
    if (margin && m_height > 0)
        m_black = (int)((black << 6) / ((LONGLONG)m_height * 4));
}

// --- Olympus -------------------------------------------------------------

void CCameraRawDecoder::LoadOlympusE10Raw()
{
    // The negative shift records that samples are moved down by two bits, not up.
    m_sampleShift = -2;
    SeekStream(16384);
    std::vector<BYTE> data((size_t)m_width * 2);
    for (int row = 0; row < m_height; ++row) {
        size_t got = ReadBytes(data.data(), data.size());
        std::fill(data.begin() + (ptrdiff_t)got, data.end(), 0);
        for (int col = 0; col < m_width; ++col)
            Put(row, col, (unsigned)(data[(size_t)col * 2] << 8 | data[(size_t)col * 2 + 1]) >> 2);
    }
}

void CCameraRawDecoder::LoadOlympusE1Raw()
{
    m_sampleShift = 0;
    SeekStream(344064);
    std::vector<WORD> data((size_t)m_width);
    for (int row = 0; row < m_height; ++row) {
        ReadShorts(data.data(), m_width);
        for (int col = 0; col < m_width; ++col)
            Put(row, col, data[(size_t)col]);
    }
}

int CCameraRawDecoder::PredictE3(int w, int n, int nw)
{
    // The corner lies between its neighbours, so the values rise or fall steadily. Small steps
    // take the mean: 100 and 140 around 120 give 120. A larger one extends the slope: w = 100, n =
    // 200, nw = 110 gives 190.
    if ((w < nw && nw < n) || (n < nw && nw < w)) {
        if (std::abs(w - nw) <= 32 && std::abs(n - nw) <= 32)
            return (w + n) >> 1;
        return w + n - nw;
    }
    // Otherwise the neighbour across the smaller change wins: with w = 100, n = 50, nw = 52 the
    // row above is nearly flat, so w is taken.
    return std::abs(n - nw) < std::abs(w - nw) ? w : n;
}

void CCameraRawDecoder::LoadOlympusE3Raw()
{
    m_sampleShift = 0;
    SeekStream(655367);
    GetBitsPlain(-1);
    // Reads back samples that Put has stored, so pixels must be decoded in row and column order
    // into an allocated image.
    auto value = [&](int row, int col) { return (int)Pixel(row, col)[FilterColour(m_filters, row, col)]; };
    for (int row = 0; row < m_height; ++row) {
        // Adaptive state, cleared for each row and separate for even and odd columns: the last
        // magnitude, a running correction, and the number of small magnitudes in a row.
        int carry[2][3] = {};
        for (int col = 0; col < m_width; ++col) {
            int* set = carry[col & 1];
            int i = set[2] < 3 ? 2 : 0;
            int nbits = 2 + i;
            // Picks the number of low bits from the last magnitude. After 100 with set[2] = 0, i
            // is 2 and nbits starts at 4; 100 >> 6 is still 1, so it becomes 5.
            while (nbits < 16 && ((WORD)set[0] >> (nbits + i)))
                ++nbits;
            // The sign is 0 or -1, and the exclusive or below turns a magnitude of 5 into -6 when
            // it is -1.
            int sign = -(int)GetBitsPlain(1);
            int low = (int)GetBitsPlain(2);
            int high = 0;
            while (high < 12 && !GetBitsPlain(1))
                ++high;
            // Twelve zero bits are an escape: the high part then follows directly in 16 - nbits
            // bits, of which the last is dropped.
            if (high == 12)
                high = (int)(GetBitsPlain(16 - nbits) >> 1);
            set[0] = (int)((unsigned)high << nbits | GetBitsPlain(nbits));
            int diff = (set[0] ^ sign) + set[1];
            set[1] = (diff * 3 + set[1]) >> 5;
            set[2] = set[0] > 16 ? 0 : set[2] + 1;
            int prediction;
            // Predictions reach back two places, to the same filter colour. Along the top and left
            // edges only one neighbour exists, and the first four pixels start from 0.
            if (row < 2 && col < 2)
                prediction = 0;
            else if (row < 2)
                prediction = value(row, col - 2);
            else if (col < 2)
                prediction = value(row - 2, col);
            else
                prediction = PredictE3(value(row, col - 2), value(row - 2, col), value(row - 2, col - 2));
            Put(row, col, (WORD)(prediction + (int)((unsigned)diff << 2 | (unsigned)low)));
        }
    }
}

void CCameraRawDecoder::UnpackE330Row(const BYTE* row, size_t rowBytes, int count, WORD* out)
{
    size_t pos = 0;
    int n = 0;
    while (n < count) {
        // Every sixteenth byte is filler: the 15 before it hold ten 12-bit values.
        if (pos % 16 == 15)
            ++pos;
        if (pos + 2 >= rowBytes)
            break;
        const BYTE b0 = row[pos], b1 = row[pos + 1], b2 = row[pos + 2];
        pos += 3;
        // Bits 12 to 15 still hold part of the next value, so the caller must mask with 0xFFF.
        // Bytes 0x34, 0x12, 0xAB give 0x1234, masked to 0x234, and then 0xAB1.
        out[n++] = (WORD)(b1 << 8 | b0);
        if (n < count)
            out[n++] = (WORD)(b2 << 4 | b1 >> 4);
    }
    while (n < count)
        out[n++] = 0;
}

void CCameraRawDecoder::LoadOlympusE330Raw()
{
    m_sampleShift = 0;
    SeekStream(653312);
    // Rows have 30 values beyond the image, read but not stored. Ten values take 16 bytes with the
    // filler.
    const size_t rowBytes = (size_t)(m_width + 30) * 16 / 10;
    std::vector<BYTE> data(rowBytes);
    std::vector<WORD> values((size_t)m_width + 30);
    for (int row = 0; row < m_height; ++row) {
        size_t got = ReadBytes(data.data(), rowBytes);
        std::fill(data.begin() + (ptrdiff_t)got, data.end(), 0);
        UnpackE330Row(data.data(), rowBytes, m_width + 30, values.data());
        for (int col = 0; col < m_width; ++col)
            Put(row, col, values[(size_t)col] & 0xFFF);
    }
}

void CCameraRawDecoder::LoadOlympusSp570Raw()
{
    m_sampleShift = 0;
    // The size in bytes of one half of the rows at 12 bits a pixel, rounded up to a multiple of
    // 2048: 5000 becomes 6144.
    const ULONGLONG half = ((ULONGLONG)m_width * m_height * 3 / 4 + 2047) / 2048 * 2048;
    const int firstHalf = (m_height + 1) / 2;
    for (int i = 0; i < m_height; ++i) {
        int target = i < firstHalf ? i * 2 : (i - firstHalf) * 2 + 1;
        // Targets 0 and 1 begin the even and odd halves, each at its own offset. The bit reader
        // must be restarted there, and within a half the rows follow without a gap.
        if (target < 2) {
            SeekStream(19456 + (ULONGLONG)target * half);
            GetBitsPlain(-1);
        }
        for (int col = 0; col < m_width; ++col)
            Put(target, col, GetBitsPlain(12));
    }
}
