// Runs of differing bytes between two byte sources read side by side, in
// blocks: equal stretches are passed over word by word, and each run of
// differing bytes becomes one range. The tail that only the longer source
// has is one more range after them.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <vector>

struct ByteDifference {
    ULONGLONG first;
    ULONGLONG last; // inclusive
};

class CByteDifferences {
public:
    // The next count bytes of both sources (the same offset in each).
    void Feed(const BYTE* a, const BYTE* b, size_t count);
    // Both sources ended, after lengthA and lengthB bytes (the bytes fed are
    // the smaller): a run open at the end closes there, and a longer source's
    // own bytes become the last range.
    void Finish(ULONGLONG lengthA, ULONGLONG lengthB);
    void Clear();

    const std::vector<ByteDifference>& Ranges() const { return m_ranges; }
    std::vector<ByteDifference>& Ranges() { return m_ranges; }
    // Bytes fed so far.
    ULONGLONG Offset() const { return m_offset; }

private:
    std::vector<ByteDifference> m_ranges;
    ULONGLONG m_offset = 0;
    bool m_inRun = false;
    ULONGLONG m_runFirst = 0;
};

// Index of the first differing byte of a and b in [0, count); count when equal.
size_t FirstDifference(const BYTE* a, const BYTE* b, size_t count);
// Index of the first equal byte pair in [0, count); count when none.
size_t FirstAgreement(const BYTE* a, const BYTE* b, size_t count);
