#include "core/InflateEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Codes 257 to 287: base lengths and extra bits (286 and 287 are invalid).
const WORD kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                              35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const BYTE kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                               3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distance codes 0 to 31 (30 and 31 are invalid).
const WORD kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25, 33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769, 1025,
                                1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0, 0};
const BYTE kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6, 6,
                                 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// Order of the code-length code lengths.
const BYTE kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const int kMaxCodeBits = 15;
// Most lengths a table is built from (the fixed literal code).
const int kMaxTableSymbols = 288;
const BYTE OP_LITERAL = 16;
const BYTE OP_END = 15;
const BYTE OP_INVALID = 99;

ULONGLONG Load64(const BYTE* p)
{
    ULONGLONG v;
    memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// A match copied as if byte for byte (d after s, the ranges may overlap).
// With a distance of 8 or more, 8-byte steps; the last step ends at the
// match's end and writes some bytes again with the values they have. A
// match shorter than its distance has its source wholly before it.
void CopyMatch(BYTE* d, const BYTE* s, DWORD length)
{
    size_t distance = (size_t)(d - s);
    if (distance >= 8) {
        if (length >= 8) {
            BYTE* end = d + length;
            for (;;) {
                memcpy(d, s, 8);
                d += 8;
                s += 8;
                if (d + 8 > end)
                    break;
            }
            if (d < end) {
                size_t back = 8 - (size_t)(end - d);
                memcpy(d - back, s - back, 8);
            }
            return;
        }
        if (length >= 4) {
            memcpy(d, s, 4);
            memcpy(d + length - 4, s + length - 4, 4);
            return;
        }
    } else if (distance == 1) {
        memset(d, *s, length);
        return;
    }
    while (length--)
        *d++ = *s++;
}

constexpr std::array<BYTE, 256> kReversedBytes = [] {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            t[(size_t)i] |= (BYTE)(((i >> b) & 1) << (7 - b));
    return t;
}();

// The low length bits of code (up to 16), in reverse order.
DWORD ReverseBits(DWORD code, int length)
{
    const DWORD r = (DWORD)kReversedBytes[code & 0xFF] << 8 | kReversedBytes[(code >> 8) & 0xFF];
    return r >> (16 - length);
}
}

InflateEngine::InflateEngine()
{
    ResetState(FALSE);
}

InflateEngine::InflateEngine(BOOL largeWindow)
{
    ResetState(largeWindow);
}

InflateEngine::~InflateEngine()
{
    Inflate(nullptr, -1);
    free(m_window);
}

void InflateEngine::ResetState(BOOL largeWindow)
{
    DWORD size = largeWindow ? 65536 : 32768;
    if (m_window && size != m_windowSize) {
        // An opened engine keeps a window of the new size.
        free(m_window);
        m_window = (BYTE*)calloc(size, 1);
    } else if (m_window) {
        // Zeros again where this decoding wrote.
        memset(m_window, 0, std::min(std::max(m_windowDirty, m_windowPos), m_windowSize));
    }
    m_windowSize = size;
    m_windowDirty = 0;
    m_windowPos = m_flushOffset = m_totalOut = m_pending = 0;
    m_codeResume = 0;
    m_state = INFLATE_STATE_START;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_padBytes = 0;
    m_inputEnded = false;
    m_storedLeft = m_copyLeft = m_copyDistance = 0;
    m_lastBlock = 0;
    m_error = 0;
    m_countOnly = false;
    FreeTables();
}

BOOL InflateEngine::Open()
{
    if (!m_window) {
        // Zeroed: a distance before the first decoded byte reads zeros.
        m_window = (BYTE*)calloc(m_windowSize, 1);
        if (!m_window)
            return FALSE;
    }
    if (!ByteStream::Open()) {
        free(m_window);
        m_window = nullptr;
        return FALSE;
    }
    return TRUE;
}

void InflateEngine::FreeTables()
{
    FreeHuffmanTable(m_literalTable);
    FreeHuffmanTable(m_distanceTable);
    m_literals = m_distances = nullptr;
}

void InflateEngine::FreeHuffmanTable(HuffmanTable& table)
{
    table.entries.clear();
    table.rootBits = 0;
}

// Bits ------------------------------------------------------------------------

BYTE InflateEngine::ReadByteOr255()
{
    if (m_readIndex < m_fillIndex)
        return m_buffer[m_readIndex++];
    if (!m_inputEnded) {
        try {
            return ReadByte();
        } catch (int) {
            m_inputEnded = true;
        }
    }
    return 0xFF;
}

BOOL InflateEngine::PullBits(int n)
{
    // Whole bytes from the buffer while the bit buffer has room for them.
    while (m_bitCount < (DWORD)n) {
        if (m_readIndex + 8 <= m_fillIndex && m_padBytes == 0) {
            ULONGLONG v = 0;
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | m_buffer[m_readIndex + (ULONGLONG)i];
            DWORD take = (63 - m_bitCount) >> 3;
            ULONGLONG mask = take >= 8 ? ~0ull : ((1ull << (take * 8)) - 1);
            m_bitBuffer |= (v & mask) << m_bitCount;
            m_readIndex += take;
            m_bitCount += take * 8;
            continue;
        }
        if (m_padBytes == 0 && (m_readIndex < m_fillIndex || !m_inputEnded)) {
            if (m_readIndex < m_fillIndex) {
                m_bitBuffer |= (ULONGLONG)m_buffer[m_readIndex++] << m_bitCount;
                m_bitCount += 8;
                continue;
            }
            try {
                BYTE b = ReadByte();
                m_bitBuffer |= (ULONGLONG)b << m_bitCount;
                m_bitCount += 8;
                continue;
            } catch (int) {
                m_inputEnded = true;
            }
        }
        // Past the real end: padding completes the buffer.
        m_bitBuffer |= 0xFFull << m_bitCount;
        m_bitCount += 8;
        ++m_padBytes;
    }
    return TRUE;
}

void InflateEngine::ReturnUnusedBytes()
{
    DWORD whole = m_bitCount / 8;
    DWORD real = whole > m_padBytes ? whole - m_padBytes : 0;
    ULONGLONG back = std::min<ULONGLONG>(real, m_readIndex > m_backLimit ? m_readIndex - m_backLimit : 0);
    m_readIndex -= back;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_padBytes = 0;
}

// Tables ----------------------------------------------------------------------

int InflateEngine::BuildHuffmanTable(const BYTE* lengths, int n, int simpleCount, const WORD* bases,
                                     const BYTE* extraBits, HuffmanTable& out, int& bits)
{
    FreeHuffmanTable(out);
    if (n < 0 || n > kMaxTableSymbols)
        return INFLATE_BAD_LENGTHS;
    int count[kMaxCodeBits + 1] = {};
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (lengths[i] > kMaxCodeBits)
            return INFLATE_BAD_LENGTHS;
        if (lengths[i]) {
            ++count[lengths[i]];
            ++used;
            if (i >= simpleCount && !bases)
                return INFLATE_BAD_LENGTHS;
        }
    }
    if (used == 0)
        return INFLATE_BAD_LENGTHS;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0)
            return INFLATE_BAD_BLOCK;
    }
    int result = left > 0 ? INFLATE_DATA_ERROR : INFLATE_OK;
    if (used == 1 && count[1] == 1)
        result = INFLATE_OK;

    int minLen = 1, maxLen = kMaxCodeBits;
    while (count[minLen] == 0)
        ++minLen;
    while (count[maxLen] == 0)
        --maxLen;
    int root = std::min(std::max(bits, minLen), maxLen);
    bits = root;

    // Canonical first codes per length (RFC 1951, 3.2.2).
    DWORD next[kMaxCodeBits + 1] = {};
    DWORD code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + (DWORD)count[len - 1]) << 1;
        next[len] = code;
    }

    auto entryFor = [&](int symbol, int codeBits) -> TableEntry {
        TableEntry e{OP_INVALID, (BYTE)codeBits, 0};
        if (symbol < simpleCount) {
            e.op = symbol == 256 ? OP_END : OP_LITERAL;
            e.value = (WORD)symbol;
        } else {
            int i = symbol - simpleCount;
            if (extraBits[i] != OP_INVALID) {
                e.op = extraBits[i];
                e.value = bases[i];
            }
        }
        return e;
    };

    try {
        DWORD rootSize = 1u << root;
        // A complete code writes every entry below, so only an incomplete
        // one needs the invalid entries first.
        const bool complete = left == 0;
        if (complete)
            out.entries.resize(rootSize);
        else
            out.entries.assign(rootSize, TableEntry{OP_INVALID, (BYTE)root, 0});
        out.rootBits = root;
        // The symbols by code length, each length's in rising order: the
        // order of their canonical codes.
        WORD sorted[kMaxTableSymbols];
        int first[kMaxCodeBits + 2];
        first[1] = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len)
            first[len + 1] = first[len] + count[len];
        {
            int at[kMaxCodeBits + 1];
            memcpy(at, first, sizeof at);
            for (int s = 0; s < n; ++s)
                if (lengths[s])
                    sorted[at[lengths[s]]++] = (WORD)s;
        }
        DWORD codes[kMaxTableSymbols]; // by symbol, bits reversed
        for (int len = minLen; len <= maxLen; ++len) {
            DWORD c = next[len];
            for (int k = first[len]; k < first[len + 1]; ++k)
                codes[sorted[k]] = ReverseBits(c++, len);
        }
        // The codes up to a length L fill the first 2^L entries and repeat
        // every 2^L: each is written once, then the table is doubled.
        TableEntry* table = out.entries.data();
        for (int len = minLen; len <= root; ++len) {
            for (int k = first[len]; k < first[len + 1]; ++k) {
                const int s = sorted[k];
                table[codes[s]] = entryFor(s, len);
            }
            if (len < root)
                memcpy(static_cast<void*>(table + (1u << len)), table, sizeof(TableEntry) << len);
        }
        if (maxLen > root) {
            // The first-level prefixes of the longer codes, each with the
            // code's further bits, in rising order: a prefix's sub-table is
            // as wide as its longest code needs, the sub-tables in the order
            // of their prefixes.
            const int longFirst = first[root + 1], longEnd = first[maxLen + 1];
            DWORD longer[kMaxTableSymbols];
            int longCount = 0;
            for (int k = longFirst; k < longEnd; ++k) {
                const int s = sorted[k];
                longer[longCount++] = (codes[s] & (rootSize - 1)) << 4 | (DWORD)(lengths[s] - root);
            }
            std::sort(longer, longer + longCount);
            for (int i = 0; i < longCount;) {
                const DWORD prefix = longer[i] >> 4;
                while (i < longCount && longer[i] >> 4 == prefix)
                    ++i;
                const DWORD width = longer[i - 1] & 15; // the longest, sorted last
                size_t at = out.entries.size();
                if (at > 0xFFFF)
                    return INFLATE_BAD_LENGTHS;
                out.entries[prefix] = TableEntry{(BYTE)(16 + width), (BYTE)root, (WORD)at};
                if (complete)
                    out.entries.resize(at + (1u << width));
                else
                    out.entries.resize(at + (1u << width), TableEntry{OP_INVALID, (BYTE)width, 0});
            }
            for (int k = longFirst; k < longEnd; ++k) {
                const int s = sorted[k];
                const int len = lengths[s];
                const DWORD c = codes[s];
                const TableEntry& link = out.entries[c & (rootSize - 1)];
                const int width = link.op - 16;
                // Entries stored whole, one word each.
                const uint32_t e = std::bit_cast<uint32_t>(entryFor(s, len - root));
                TableEntry* at = out.entries.data() + link.value;
                for (DWORD i = c >> root; i < (1u << width); i += 1u << (len - root))
                    memcpy(static_cast<void*>(at + i), &e, sizeof e);
            }
        }
    } catch (const std::bad_alloc&) {
        FreeHuffmanTable(out);
        return INFLATE_STREAM_END;
    }
    return result;
}

int InflateEngine::DecodeSymbol(const HuffmanTable& t, TableEntry& e)
{
    NeedBits(kMaxCodeBits);
    e = t.entries[(size_t)(m_bitBuffer & ((1ull << t.rootBits) - 1))];
    if (e.op > 16 && e.op != OP_INVALID) {
        DumpBits(e.bits);
        e = t.entries[e.value + (size_t)(m_bitBuffer & ((1ull << (e.op - 16)) - 1))];
    }
    DumpBits(e.bits);
    if (UsedPadding() || e.op == OP_INVALID)
        return INFLATE_DATA_ERROR;
    return INFLATE_OK;
}

// Blocks ----------------------------------------------------------------------

int InflateEngine::ReadDynamicTables()
{
    NeedBits(14);
    int hlit = (int)(m_bitBuffer & 31) + 257;
    int hdist = (int)((m_bitBuffer >> 5) & 31) + 1;
    int hclen = (int)((m_bitBuffer >> 10) & 15) + 4;
    DumpBits(14);
    if (UsedPadding() || hlit > 286 || hdist > 30)
        return INFLATE_DATA_ERROR;
    BYTE lengths[286 + 30] = {};
    BYTE codeLengths[19] = {};
    for (int i = 0; i < hclen; ++i) {
        NeedBits(3);
        codeLengths[kCodeLengthOrder[i]] = (BYTE)(m_bitBuffer & 7);
        DumpBits(3);
    }
    if (UsedPadding())
        return INFLATE_DATA_ERROR;
    HuffmanTable& lengthTable = m_codeLengthTable;
    int bits = 7;
    int r = BuildHuffmanTable(codeLengths, 19, 19, nullptr, nullptr, lengthTable, bits);
    if (r != INFLATE_OK)
        return r;
    int total = hlit + hdist;
    for (int i = 0; i < total;) {
        TableEntry e;
        if (DecodeSymbol(lengthTable, e) != INFLATE_OK)
            return INFLATE_DATA_ERROR;
        int symbol = e.value;
        if (symbol < 16) {
            lengths[i++] = (BYTE)symbol;
            continue;
        }
        int repeat;
        BYTE value = 0;
        if (symbol == 16) {
            NeedBits(2);
            repeat = 3 + (int)(m_bitBuffer & 3);
            DumpBits(2);
            value = i > 0 ? lengths[i - 1] : 0;
        } else if (symbol == 17) {
            NeedBits(3);
            repeat = 3 + (int)(m_bitBuffer & 7);
            DumpBits(3);
        } else {
            NeedBits(7);
            repeat = 11 + (int)(m_bitBuffer & 127);
            DumpBits(7);
        }
        if (UsedPadding() || i + repeat > total)
            return INFLATE_DATA_ERROR;
        while (repeat--)
            lengths[i++] = value;
    }
    bits = 10;
    r = BuildHuffmanTable(lengths, hlit, 257, kLengthBase, kLengthExtra, m_literalTable, bits);
    if (r != INFLATE_OK) {
        if (r == INFLATE_DATA_ERROR)
            fputs(" incomplete literal tree\n", stderr);
        FreeTables();
        return r;
    }
    bits = 8;
    r = BuildHuffmanTable(lengths + hlit, hdist, 0, kDistanceBase, kDistanceExtra, m_distanceTable, bits);
    if (r != INFLATE_OK) {
        if (r == INFLATE_DATA_ERROR)
            fputs(" incomplete distance tree\n", stderr);
        FreeTables();
        return r;
    }
    m_literals = &m_literalTable;
    m_distances = &m_distanceTable;
    return INFLATE_OK;
}

int InflateEngine::ReadBlockHeader()
{
    NeedBits(3);
    m_lastBlock = (int)(m_bitBuffer & 1);
    int type = (int)((m_bitBuffer >> 1) & 3);
    DumpBits(3);
    if (UsedPadding())
        return INFLATE_DATA_ERROR;
    switch (type) {
    case 0: {
        DumpBits((int)(m_bitCount & 7));
        NeedBits(32);
        DWORD len = (DWORD)(m_bitBuffer & 0xFFFF);
        DWORD nlen = (DWORD)((m_bitBuffer >> 16) & 0xFFFF);
        DumpBits(32);
        if (UsedPadding() || len != (~nlen & 0xFFFF))
            return INFLATE_DATA_ERROR;
        m_storedLeft = len;
        m_state = INFLATE_STATE_STORED;
        return INFLATE_OK;
    }
    case 1: {
        if (m_fixedLiterals.entries.empty()) {
            BYTE lengths[288];
            memset(lengths, 8, 144);
            memset(lengths + 144, 9, 112);
            memset(lengths + 256, 7, 24);
            memset(lengths + 280, 8, 8);
            int bits = 7;
            int r = BuildHuffmanTable(lengths, 288, 257, kLengthBase, kLengthExtra, m_fixedLiterals, bits);
            if (r != INFLATE_OK)
                return r;
            BYTE distances[30];
            memset(distances, 5, sizeof distances);
            bits = 5;
            r = BuildHuffmanTable(distances, 30, 0, kDistanceBase, kDistanceExtra, m_fixedDistances, bits);
            if (r != INFLATE_OK && r != INFLATE_DATA_ERROR) {
                FreeHuffmanTable(m_fixedLiterals);
                return r;
            }
        }
        m_literals = &m_fixedLiterals;
        m_distances = &m_fixedDistances;
        m_state = INFLATE_STATE_FIXED;
        return INFLATE_OK;
    }
    case 2: {
        int r = ReadDynamicTables();
        if (r != INFLATE_OK)
            return r;
        m_state = INFLATE_STATE_DYNAMIC;
        return INFLATE_OK;
    }
    default:
        return INFLATE_BAD_BLOCK;
    }
}

int InflateEngine::CopyStored()
{
    // Whole bytes still in the bit buffer come first.
    while (m_storedLeft && m_bitCount >= 8) {
        if (m_windowPos == m_windowSize)
            return -1;
        if (m_bitCount <= m_padBytes * 8)
            return INFLATE_DATA_ERROR;
        m_window[m_windowPos++] = (BYTE)m_bitBuffer;
        DumpBits(8);
        --m_storedLeft;
    }
    while (m_storedLeft) {
        if (m_windowPos == m_windowSize)
            return -1;
        if (m_readIndex >= m_fillIndex) {
            if (m_inputEnded)
                return INFLATE_DATA_ERROR;
            try {
                Refill();
            } catch (int) {
                m_inputEnded = true;
                return INFLATE_DATA_ERROR;
            }
        }
        DWORD take = (DWORD)std::min<ULONGLONG>(
            {(ULONGLONG)m_storedLeft, (ULONGLONG)(m_windowSize - m_windowPos), m_fillIndex - m_readIndex});
        if (!m_countOnly)
            memcpy(m_window + m_windowPos, m_buffer + m_readIndex, take);
        m_readIndex += take;
        m_windowPos += take;
        m_storedLeft -= take;
    }
    return 0;
}

int InflateEngine::FinishCopy()
{
    const DWORD mask = m_windowSize - 1;
    while (m_copyLeft) {
        if (m_windowPos == m_windowSize) {
            m_codeResume = 2;
            return -1;
        }
        DWORD src = (m_windowPos - m_copyDistance) & mask;
        DWORD chunk = std::min({m_copyLeft, m_windowSize - m_windowPos, m_windowSize - src});
        if (m_countOnly) {
            // Nothing is stored.
        } else if (src + chunk <= m_windowPos || m_windowPos + chunk <= src) {
            memcpy(m_window + m_windowPos, m_window + src, chunk);
        } else {
            BYTE* d = m_window + m_windowPos;
            const BYTE* s = m_window + src;
            for (DWORD i = 0; i < chunk; ++i)
                d[i] = s[i];
        }
        m_windowPos += chunk;
        m_copyLeft -= chunk;
    }
    return 0;
}

template <bool kCounting>
int InflateEngine::FastCodes(const HuffmanTable& literals, const HuffmanTable& distances)
{
    // Room for a whole match in the window and 8 readable bytes for each
    // refill; the bit buffer takes up to 63 bits at a time. Anything else
    // (an invalid code, the input's last bytes) is left to the careful path
    // below, from the start of its symbol.
    const BYTE* in = m_buffer + m_readIndex;
    const BYTE* inLast = m_buffer + m_fillIndex - 8;
    BYTE* window = m_window;
    DWORD pos = m_windowPos;
    const DWORD posLast = m_windowSize - 258;
    const DWORD windowMask = m_windowSize - 1;
    ULONGLONG bits = m_bitBuffer;
    DWORD count = m_bitCount;
    const TableEntry* lt = literals.entries.data();
    const TableEntry* dt = distances.entries.data();
    const ULONGLONG literalMask = (1ull << literals.rootBits) - 1;
    const ULONGLONG distanceMask = (1ull << distances.rootBits) - 1;
    int result = 1;
    while (in <= inLast && pos <= posLast) {
        bits |= Load64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
        TableEntry e = lt[bits & literalMask];
        DWORD used = e.bits;
        if (e.op > 16) {
            if (e.op == OP_INVALID)
                break;
            e = lt[e.value + ((bits >> used) & ((1ull << (e.op - 16)) - 1))];
            used += e.bits;
        }
        if (e.op == OP_LITERAL) {
            if constexpr (!kCounting)
                window[pos] = (BYTE)e.value;
            ++pos;
            bits >>= used;
            count -= used;
            // Two more first-level literals from the same refill (at least
            // 41 bits are left, a literal takes at most 15).
            for (int more = 0; more < 2; ++more) {
                e = lt[bits & literalMask];
                if (e.op != OP_LITERAL)
                    break;
                if constexpr (!kCounting)
                    window[pos] = (BYTE)e.value;
                ++pos;
                bits >>= e.bits;
                count -= e.bits;
            }
            continue;
        }
        if (e.op == OP_END) {
            bits >>= used;
            count -= used;
            result = 0;
            break;
        }
        if (e.op > 13)
            break;
        DWORD length = e.value + (DWORD)((bits >> used) & ((1ull << e.op) - 1));
        used += e.op;
        TableEntry d = dt[(bits >> used) & distanceMask];
        used += d.bits;
        if (d.op > 16 && d.op != OP_INVALID) {
            d = dt[d.value + ((bits >> used) & ((1ull << (d.op - 16)) - 1))];
            used += d.bits;
        }
        if (d.op > 13)
            break;
        DWORD distance = d.value + (DWORD)((bits >> used) & ((1ull << d.op) - 1));
        used += d.op;
        bits >>= used;
        count -= used;
        if constexpr (kCounting) {
            // Nothing is stored.
        } else if (distance <= pos) {
            CopyMatch(window + pos, window + pos - distance, length);
        } else {
            // From the window's far end (zeros before the first byte), then
            // on from its start.
            DWORD src = (pos - distance) & windowMask;
            DWORD first = std::min(length, m_windowSize - src);
            memmove(window + pos, window + src, first);
            if (length > first)
                CopyMatch(window + pos + first, window, length - first);
        }
        pos += length;
    }
    m_readIndex = (ULONGLONG)(in - m_buffer);
    m_windowPos = pos;
    m_bitCount = count;
    m_bitBuffer = bits & ((1ull << count) - 1);
    return result;
}

int InflateEngine::InflateCodes(const HuffmanTable& literals, const HuffmanTable& distances)
{
    if (m_copyLeft && FinishCopy() < 0)
        return -1;
    m_codeResume = 0;
    for (;;) {
        if (m_windowPos == m_windowSize) {
            m_codeResume = 1;
            return -1;
        }
        if (m_padBytes == 0 && m_fillIndex - m_readIndex >= 16 && m_windowSize - m_windowPos >= 258 &&
            (m_countOnly ? FastCodes<true>(literals, distances) : FastCodes<false>(literals, distances)) == 0)
            return 0;
        if (m_windowPos == m_windowSize) {
            m_codeResume = 1;
            return -1;
        }
        TableEntry e;
        if (DecodeSymbol(literals, e) != INFLATE_OK)
            return INFLATE_DATA_ERROR;
        if (e.op == OP_LITERAL) {
            if (!m_countOnly)
                m_window[m_windowPos] = (BYTE)e.value;
            ++m_windowPos;
            continue;
        }
        if (e.op == OP_END)
            return 0;
        DWORD length = e.value;
        if (e.op) {
            NeedBits(e.op);
            length += (DWORD)(m_bitBuffer & ((1ull << e.op) - 1));
            DumpBits(e.op);
        }
        TableEntry d;
        if (DecodeSymbol(distances, d) != INFLATE_OK || d.op > 13)
            return INFLATE_DATA_ERROR;
        DWORD distance = d.value;
        if (d.op) {
            NeedBits(d.op);
            distance += (DWORD)(m_bitBuffer & ((1ull << d.op) - 1));
            DumpBits(d.op);
        }
        if (UsedPadding())
            return INFLATE_DATA_ERROR;
        if (m_countOnly && length <= m_windowSize - m_windowPos) {
            m_windowPos += length;
            continue;
        }
        m_copyLeft = length;
        m_copyDistance = distance;
        if (FinishCopy() < 0)
            return -1;
    }
}

// Hand-out and the block loop -------------------------------------------------

DWORD InflateEngine::FlushWindow(DWORD count, BOOL discard)
{
    DWORD take = std::min(count, m_outRoom);
    if (!discard && m_out && take)
        memcpy(m_out, m_window + m_flushOffset, take);
    m_flushOffset += take;
    m_totalOut += take;
    m_pending = count - take;
    if (m_out)
        m_out += take;
    m_outRoom -= take;
    return take;
}

void InflateEngine::WrapWindow()
{
    if (m_pending == 0 && m_windowPos == m_windowSize) {
        m_windowPos = m_flushOffset = 0;
        m_windowDirty = m_windowSize;
    }
}

int InflateEngine::DecodeSome()
{
    for (;;) {
        switch (m_state) {
        case INFLATE_STATE_DYNAMIC:
        case INFLATE_STATE_FIXED: {
            if (!m_literals || !m_distances)
                return INFLATE_DATA_ERROR;
            int r = InflateCodes(*m_literals, *m_distances);
            if (r < 0)
                return STEP_WINDOW_FULL;
            FreeTables();
            if (r != 0)
                return r;
            break;
        }
        case INFLATE_STATE_STORED: {
            int r = CopyStored();
            if (r < 0)
                return STEP_WINDOW_FULL;
            if (r != 0)
                return r;
            break;
        }
        case INFLATE_STATE_NEXT_BLOCK: {
            int r = ReadBlockHeader();
            if (r != INFLATE_OK)
                return r;
            continue;
        }
        default:
            // A start of stream is prepared by Inflate.
            m_state = INFLATE_STATE_NEXT_BLOCK;
            continue;
        }
        // The block has ended.
        if (m_lastBlock) {
            ReturnUnusedBytes();
            m_state = INFLATE_STATE_DONE;
            return STEP_STREAM_END;
        }
        m_state = INFLATE_STATE_NEXT_BLOCK;
    }
}

int InflateEngine::Inflate(BYTE* out, LONG n)
{
    m_pendingAtCallStart = m_pending;
    if (n == 0)
        return INFLATE_OK;
    if (n < 0) {
        FreeTables();
        if (m_state == INFLATE_STATE_DYNAMIC || m_state == INFLATE_STATE_FIXED)
            m_state = INFLATE_STATE_DONE;
        return INFLATE_OK;
    }
    if (!m_window || !m_buffer)
        return INFLATE_STREAM_END;
    m_out = out;
    m_outRoom = (DWORD)n;
    DWORD before = m_totalOut;
    for (;;) {
        if (m_pending)
            FlushWindow(m_pending, FALSE);
        if (m_outRoom == 0) {
            m_out = nullptr;
            return INFLATE_OK;
        }
        WrapWindow();
        if (m_state == INFLATE_STATE_DONE) {
            m_out = nullptr;
            if (m_error)
                return m_error;
            return m_totalOut != before ? INFLATE_STREAM_END : INFLATE_NOTHING_LEFT;
        }
        if (m_state != INFLATE_STATE_NEXT_BLOCK && m_state != INFLATE_STATE_DYNAMIC &&
            m_state != INFLATE_STATE_STORED && m_state != INFLATE_STATE_FIXED) {
            // Start of a stream (state 0, or any value not listed).
            m_windowDirty = std::max(m_windowDirty, m_windowPos);
            m_windowPos = m_flushOffset = m_pending = 0;
            m_bitBuffer = 0;
            m_bitCount = 0;
            m_padBytes = 0;
            m_copyLeft = 0;
            m_codeResume = 0;
            FreeTables();
            m_state = INFLATE_STATE_NEXT_BLOCK;
        }
        DWORD start = m_windowPos;
        int r = DecodeSome();
        m_pending += m_windowPos - start;
        if (r == STEP_WINDOW_FULL || r == STEP_STREAM_END)
            continue;
        // A data error: what was decoded before it is still handed out.
        FreeTables();
        m_error = r;
        m_state = INFLATE_STATE_DONE;
    }
}
