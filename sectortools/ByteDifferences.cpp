#include "sectortools/ByteDifferences.h"

#include <cstdint>
#include <cstring>

size_t FirstDifference(const BYTE* a, const BYTE* b, size_t count)
{
    size_t i = 0;
    // Whole blocks by memcmp, then words, then bytes.
    const size_t kBlock = 256;
    while (count - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0)
        i += kBlock;
    while (count - i >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
        i += 8;
    }
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

size_t FirstAgreement(const BYTE* a, const BYTE* b, size_t count)
{
    size_t i = 0;
    while (i < count && a[i] != b[i])
        ++i;
    return i;
}

void CByteDifferences::Feed(const BYTE* a, const BYTE* b, size_t count)
{
    size_t i = 0;
    while (i < count) {
        if (!m_inRun) {
            i += FirstDifference(a + i, b + i, count - i);
            if (i == count)
                break;
            m_inRun = true;
            m_runFirst = m_offset + i;
        }
        i += FirstAgreement(a + i, b + i, count - i);
        if (i == count)
            break;
        m_ranges.push_back({m_runFirst, m_offset + i - 1});
        m_inRun = false;
    }
    m_offset += count;
}

void CByteDifferences::Finish(ULONGLONG lengthA, ULONGLONG lengthB)
{
    const ULONGLONG shorter = lengthA < lengthB ? lengthA : lengthB;
    const ULONGLONG longer = lengthA < lengthB ? lengthB : lengthA;
    const ULONGLONG end = shorter < m_offset ? shorter : m_offset;
    if (m_inRun && end > m_runFirst)
        m_ranges.push_back({m_runFirst, end - 1});
    m_inRun = false;
    if (longer > end)
        m_ranges.push_back({end, longer - 1});
}

void CByteDifferences::Clear()
{
    m_ranges.clear();
    m_offset = 0;
    m_inRun = false;
    m_runFirst = 0;
}
