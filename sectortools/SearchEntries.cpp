#include "sectortools/SearchEntries.h"

#include <algorithm>
#include <cstring>

CSearchEntries::CSearchEntries()
{
    for (int i = 0; i < 256; ++i)
        m_fold[i] = BYTE(i >= 'a' && i <= 'z' ? i - 32 : i);
}

void CSearchEntries::Prepare()
{
    m_allBound = 1;
    m_minLength = 256;
    std::memset(m_mayStart, 0, sizeof m_mayStart);
    for (const CSearchEntry& e : m_entries) {
        m_minLength = std::min<int>(m_minLength, e.length);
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
