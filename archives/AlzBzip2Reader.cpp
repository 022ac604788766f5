#include "archives/AlzBzip2Reader.h"

#include "engine/StreamIO.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMaxGroups = 6;
constexpr int kMaxSelectors = 18002;
constexpr int kMaxAlpha = 258;
constexpr int kMaxCodeLength = 20;
constexpr int kGroupSize = 50;
}

void CAlzBzip2Reader::Start(CStreamIO* stream, ULONGLONG offset, ULONGLONG packed, ULONGLONG unpacked)
{
    m_stream = stream;
    m_offset = offset;
    m_packedLeft = packed;
    m_unpacked = unpacked;
    m_produced = 0;
    if (m_input.empty())
        m_input.resize(kInputSize);
    m_inputPos = m_inputEnd = 0;
    m_bits = 0;
    m_bitCount = 0;
    m_overrun = false;
    m_error = nullptr;
    m_blocks = 0;
    m_blockLength = m_blockUsed = 0;
    m_last = -1;
    m_runCount = 0;
    m_repeat = 0;
}

bool CAlzBzip2Reader::Fill()
{
    m_inputPos = m_inputEnd = 0;
    if (!m_stream || m_packedLeft == 0)
        return false;
    DWORD want = (DWORD)std::min<ULONGLONG>(kInputSize, m_packedLeft);
    m_stream->Seek((LONGLONG)m_offset, 0);
    if ((ULONGLONG)m_stream->Tell() != m_offset)
        return false;
    DWORD got = m_stream->Read(m_input.data(), want);
    if (got == 0 || got > want)
        return false;
    m_offset += got;
    m_packedLeft -= got;
    m_inputEnd = got;
    return true;
}

uint32_t CAlzBzip2Reader::Bits(int n)
{
    while (m_bitCount < n) {
        BYTE b = 0;
        if (m_inputPos < m_inputEnd || Fill())
            b = m_input[m_inputPos++];
        else
            m_overrun = true;
        m_bits = (m_bits << 8) | b;
        m_bitCount += 8;
    }
    m_bitCount -= n;
    return (uint32_t)(m_bits >> m_bitCount) & ((1u << n) - 1);
}

bool CAlzBzip2Reader::DecodeBlock()
{
    if (m_blocks > 0)
        Bits(16), Bits(16);
    ++m_blocks;
    uint32_t origin = Bits(24);

    // Symbol map.
    BYTE seqToUnseq[256];
    int inUse = 0;
    uint32_t used16 = Bits(16);
    for (int i = 0; i < 16; ++i)
        if (used16 & (0x8000u >> i)) {
            uint32_t bits = Bits(16);
            for (int j = 0; j < 16; ++j)
                if (bits & (0x8000u >> j))
                    seqToUnseq[inUse++] = (BYTE)(i * 16 + j);
        }
    if (m_overrun)
        return Fail("the member ends before its size");
    if (inUse == 0)
        return Fail("a block of the member has no symbols");
    int alphaSize = inUse + 2;

    int groups = (int)Bits(3);
    int selectors = (int)Bits(15);
    if (groups < 2 || groups > kMaxGroups || selectors < 1 || selectors > kMaxSelectors)
        return Fail("a block of the member has bad tables");
    std::vector<BYTE> selector((size_t)selectors);
    BYTE mtfGroups[kMaxGroups];
    for (int i = 0; i < groups; ++i)
        mtfGroups[i] = (BYTE)i;
    for (int i = 0; i < selectors; ++i) {
        int j = 0;
        while (Bits(1)) {
            if (++j >= groups || m_overrun)
                return Fail("a block of the member has bad tables");
        }
        BYTE v = mtfGroups[j];
        for (; j > 0; --j)
            mtfGroups[j] = mtfGroups[j - 1];
        mtfGroups[0] = v;
        selector[(size_t)i] = v;
    }

    // Code lengths and decoding tables per group.
    int32_t limit[kMaxGroups][kMaxCodeLength + 2];
    int32_t base[kMaxGroups][kMaxCodeLength + 2];
    int32_t perm[kMaxGroups][kMaxAlpha];
    int minLength[kMaxGroups];
    for (int t = 0; t < groups; ++t) {
        BYTE length[kMaxAlpha];
        int current = (int)Bits(5);
        for (int i = 0; i < alphaSize; ++i) {
            for (;;) {
                if (current < 1 || current > kMaxCodeLength || m_overrun)
                    return Fail("a block of the member has bad code lengths");
                if (!Bits(1))
                    break;
                current += Bits(1) ? -1 : 1;
            }
            length[i] = (BYTE)current;
        }
        int minLen = 32, maxLen = 0;
        for (int i = 0; i < alphaSize; ++i) {
            minLen = std::min<int>(minLen, length[i]);
            maxLen = std::max<int>(maxLen, length[i]);
        }
        int pp = 0;
        for (int len = minLen; len <= maxLen; ++len)
            for (int i = 0; i < alphaSize; ++i)
                if (length[i] == len)
                    perm[t][pp++] = i;
        int32_t count[kMaxCodeLength + 2] = {};
        for (int i = 0; i < alphaSize; ++i)
            count[length[i]]++;
        int32_t code = 0, index = 0;
        for (int len = 0; len <= kMaxCodeLength + 1; ++len)
            limit[t][len] = -1, base[t][len] = 0;
        for (int len = minLen; len <= maxLen; ++len) {
            base[t][len] = code - index;
            code += count[len];
            index += count[len];
            limit[t][len] = code - 1;
            code <<= 1;
        }
        minLength[t] = minLen;
    }

    // MTF and run-length symbols.
    if (m_tt.empty())
        m_tt.resize(kBlockMax);
    uint32_t counts[256] = {};
    BYTE mtf[256];
    for (int i = 0; i < 256; ++i)
        mtf[i] = (BYTE)i;
    uint32_t n = 0;
    int groupNo = -1, groupPos = 0;
    int eob = inUse + 1;
    auto next = [&](int& sym) -> bool {
        if (groupPos == 0) {
            if (++groupNo >= selectors)
                return Fail("a block of the member has too many symbols");
            groupPos = kGroupSize;
        }
        --groupPos;
        int g = selector[(size_t)groupNo];
        int len = minLength[g];
        int32_t v = (int32_t)Bits(len);
        while (v > limit[g][len]) {
            if (++len > kMaxCodeLength)
                return Fail("a code of the member is damaged");
            v = (v << 1) | (int32_t)Bits(1);
        }
        int32_t idx = v - base[g][len];
        if (idx < 0 || idx >= alphaSize || m_overrun)
            return Fail(m_overrun ? "the member ends before its size" : "a code of the member is damaged");
        sym = perm[g][idx];
        return true;
    };
    int sym = 0;
    if (!next(sym))
        return false;
    for (;;) {
        if (sym == eob)
            break;
        if (sym <= 1) {
            uint32_t run = 0, weight = 1;
            do {
                run += weight << sym;
                weight <<= 1;
                if (run > kBlockMax)
                    return Fail("a run of the member is too long");
                if (!next(sym))
                    return false;
            } while (sym <= 1);
            BYTE b = seqToUnseq[mtf[0]];
            if (n + run > kBlockMax)
                return Fail("a block of the member is too long");
            counts[b] += run;
            for (uint32_t k = 0; k < run; ++k)
                m_tt[n++] = b;
            continue;
        }
        if (n >= kBlockMax)
            return Fail("a block of the member is too long");
        int pos = sym - 1;
        BYTE v = mtf[pos];
        memmove(mtf + 1, mtf, (size_t)pos);
        mtf[0] = v;
        BYTE b = seqToUnseq[v];
        counts[b]++;
        m_tt[n++] = b;
        if (!next(sym))
            return false;
    }
    if (origin >= n)
        return Fail("a block of the member has a bad start pointer");

    // Inverse transform.
    uint32_t start[256];
    uint32_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        start[i] = sum;
        sum += counts[i];
    }
    for (uint32_t i = 0; i < n; ++i) {
        BYTE b = (BYTE)(m_tt[i] & 0xFF);
        m_tt[start[b]++] |= i << 8;
    }
    m_tPos = m_tt[origin] >> 8;
    m_blockLength = n;
    m_blockUsed = 0;
    m_last = -1;
    m_runCount = 0;
    m_repeat = 0;
    return true;
}

int CAlzBzip2Reader::Read(BYTE* buffer, int length)
{
    if (m_error)
        return -1;
    if (length <= 0 || !buffer)
        return 0;
    ULONGLONG room = std::min<ULONGLONG>((ULONGLONG)length, m_unpacked - m_produced);
    int done = 0;
    while ((ULONGLONG)done < room) {
        if (m_repeat > 0) {
            buffer[done++] = (BYTE)m_last;
            --m_repeat;
            continue;
        }
        if (m_blockUsed == m_blockLength) {
            if (!DecodeBlock()) {
                m_produced += (ULONGLONG)done;
                return done ? done : -1;
            }
            continue;
        }
        uint32_t t = m_tt[m_tPos];
        BYTE b = (BYTE)(t & 0xFF);
        m_tPos = t >> 8;
        ++m_blockUsed;
        if (m_runCount == 4) {
            // The byte after four equal ones counts further repeats.
            m_repeat = b;
            m_runCount = 0;
            continue;
        }
        if (b == m_last) {
            ++m_runCount;
        } else {
            m_runCount = 1;
            m_last = b;
        }
        buffer[done++] = b;
    }
    m_produced += (ULONGLONG)done;
    return done;
}

void CAlzWindowReader::Start(CStreamIO* stream, ULONGLONG offset, ULONGLONG limit)
{
    m_stream = stream;
    m_offset = offset;
    m_limit = limit;
    m_count = 0;
}

int CAlzWindowReader::Read(BYTE* buffer, int length)
{
    if (!m_stream || length <= 0)
        return 0;
    DWORD want = (DWORD)std::min<ULONGLONG>((ULONGLONG)length, m_limit - m_count);
    if (want == 0)
        return 0;
    m_stream->Seek((LONGLONG)(m_offset + m_count), 0);
    DWORD got = m_stream->Read(buffer, want);
    if (got > want)
        got = 0;
    m_count += got;
    return (int)got;
}
