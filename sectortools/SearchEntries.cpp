#include "sectortools/SearchEntries.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CSearchEntries::CSearchEntries()
{
    for (int i = 0; i < 256; ++i)
        m_fold[i] = BYTE(i >= 'a' && i <= 'z' ? i - 32 : i);
}

void CSearchEntries::Prepare()
{
    m_allBound = 1;
    m_minLength = 256;
    m_maxLength = 0;
    std::memset(m_mayStart, 0, sizeof m_mayStart);
    for (const CSearchEntry& e : m_entries) {
        m_minLength = std::min<int>(m_minLength, e.length);
        m_maxLength = std::max<int>(m_maxLength, std::clamp<int>(e.length, 0, 256));
        if (e.offset == -1)
            m_allBound = 0;
        if (e.length < 1)
            continue;
        if (e.negate) {
            // A negated entry matches on any difference, whatever comes first.
            std::memset(m_mayStart, 1, sizeof m_mayStart);
            continue;
        }
        if (e.ignoreCase) {
            for (int b = 0; b < 256; ++b)
                if (m_fold[b] == m_fold[e.bytes[0]])
                    m_mayStart[b] = 1;
        } else {
            m_mayStart[e.bytes[0]] = 1;
        }
    }
    // Entries that all begin with the same two plain bytes are looked for by
    // that pair.
    m_pairStart = !m_entries.empty();
    for (const CSearchEntry& e : m_entries)
        if (e.negate || e.ignoreCase || e.length < 2 || e.length > 256 || e.bytes[0] != m_entries[0].bytes[0] ||
            e.bytes[1] != m_entries[0].bytes[1])
            m_pairStart = 0;
    if (m_pairStart) {
        m_pair[0] = m_entries[0].bytes[0];
        m_pair[1] = m_entries[0].bytes[1];
    }
    m_startValues = 0;
    for (int b = 0; b < 256; ++b)
        if (m_mayStart[b]) {
            ++m_startValues;
            m_onlyStart = BYTE(b);
        }
}

const BYTE* CSearchEntries::NextPossibleStart(const BYTE* from, const BYTE* end) const
{
    if (from >= end)
        return end;
    if (m_startValues == 1) {
        const void* hit = std::memchr(from, m_onlyStart, (size_t)(end - from));
        return hit ? static_cast<const BYTE*>(hit) : end;
    }
    const BYTE* table = m_mayStart;
    while (from < end && !table[*from])
        ++from;
    return from;
}

const BYTE* CSearchEntries::ScanRun(const BYTE* sector, const BYTE* from, const BYTE* runEnd, const BYTE* limit,
                                    bool limitIsDataEnd, int& length, bool& matched) const
{
    matched = false;
#if defined(__SSE2__)
    if (m_pairStart && limit - from > 16) {
        // Sixteen starts at a time by the pair of first bytes; the last
        // block reads up to the byte after its last start, within limit.
        const __m128i first = _mm_set1_epi8((char)m_pair[0]);
        const __m128i second = _mm_set1_epi8((char)m_pair[1]);
        const BYTE* pairEnd = std::min(runEnd, limit - 1);
        while (pairEnd - from >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
            const unsigned mask =
                (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)));
            if (!mask) {
                from += 16;
                continue;
            }
            const BYTE* c = from + __builtin_ctz(mask);
            if (!limitIsDataEnd && (size_t)(limit - c) < (size_t)m_maxLength)
                return c;
            if (MatchAt(c, (size_t)(c - sector), (size_t)(limit - c), length) >= 0) {
                matched = true;
                return c;
            }
            from = c + 1;
        }
    }
#endif
    while (from < runEnd) {
        const BYTE* c = NextPossibleStart(from, runEnd);
        if (c >= runEnd)
            return runEnd;
        // An entry that could run past the bytes held is left to the caller.
        if (!limitIsDataEnd && (size_t)(limit - c) < (size_t)m_maxLength)
            return c;
        if (MatchAt(c, (size_t)(c - sector), (size_t)(limit - c), length) >= 0) {
            matched = true;
            return c;
        }
        from = c + 1;
    }
    return runEnd;
}

int CSearchEntries::MatchEntry(const BYTE* bytes, const CSearchEntry& entry) const
{
    const int n = std::clamp<int>(entry.length, 0, 256);
    bool equal = true;
    if (entry.ignoreCase) {
        for (int i = 0; i < n && equal; ++i)
            equal = m_fold[bytes[i]] == m_fold[entry.bytes[i]];
    } else {
        equal = std::memcmp(bytes, entry.bytes, size_t(n)) == 0;
    }
    return equal != (entry.negate == 1) ? 1 : 0;
}

int CSearchEntries::MatchAt(const BYTE* p, size_t inSector, size_t room, int& length) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const CSearchEntry& e = m_entries[i];
        if (e.length < 1 || size_t(e.length) > room)
            continue;
        if (m_allBound && size_t(e.offset) != inSector)
            continue;
        if (MatchEntry(p, e)) {
            length = e.length;
            return int(i);
        }
    }
    return -1;
}

const BYTE* CSearchEntries::ScanBufferForward(const BYTE* buffer, size_t size, int count, int& length) const
{
    if (!buffer || count <= 0 || m_sectorSize <= 0 || m_entries.empty())
        return nullptr;
    const size_t s = size_t(m_sectorSize);
    const size_t total = std::min(size, size_t(count) * s);
    if (m_allBound) {
        for (size_t sector = 0; sector * s < total; ++sector)
            for (const CSearchEntry& e : m_entries) {
                const size_t at = sector * s + size_t(e.offset);
                if (e.offset < 0 || size_t(e.offset) >= s || at >= total || e.length < 1 ||
                    size - at < size_t(e.length))
                    continue;
                if (MatchEntry(buffer + at, e)) {
                    length = e.length;
                    return buffer + at;
                }
            }
        return nullptr;
    }
    // Every start whose shortest pattern fits in the sectors (the last one
    // included).
    if (total < size_t(m_minLength))
        return nullptr;
    for (size_t i = 0; i + size_t(m_minLength) <= total; ++i)
        if (MatchAt(buffer + i, i % s, size - i, length) >= 0)
            return buffer + i;
    return nullptr;
}

const BYTE* CSearchEntries::ScanBufferBackward(const BYTE* buffer, size_t size, int count, int& length) const
{
    if (!buffer || count <= 0 || m_sectorSize <= 0 || m_entries.empty())
        return nullptr;
    const size_t s = size_t(m_sectorSize);
    const size_t total = std::min(size, size_t(count) * s);
    if (m_allBound) {
        for (size_t sector = (total + s - 1) / s; sector-- > 0;)
            for (const CSearchEntry& e : m_entries) {
                const size_t at = sector * s + size_t(e.offset);
                if (e.offset < 0 || size_t(e.offset) >= s || at >= total || e.length < 1 ||
                    size - at < size_t(e.length))
                    continue;
                if (MatchEntry(buffer + at, e)) {
                    length = e.length;
                    return buffer + at;
                }
            }
        return nullptr;
    }
    for (size_t i = total; i-- > 0;)
        if (MatchAt(buffer + i, i % s, size - i, length) >= 0)
            return buffer + i;
    return nullptr;
}
