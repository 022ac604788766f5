// A set of 64-bit values in one open-addressed table (linear probing,
// at most half full), for membership tests during a walk that adds
// hundreds of thousands of locations: no allocation per value.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CLocationSet {
public:
    // Room for count values without growing; throws std::bad_alloc.
    void Reserve(size_t count);
    // Throws std::bad_alloc when the table cannot grow.
    void Insert(ULONGLONG value);
    void Erase(ULONGLONG value);
    bool Contains(ULONGLONG value) const;
    void Clear();
    size_t Size() const { return m_size + (m_hasEmptyKey ? 1 : 0); }

private:
    static constexpr ULONGLONG EMPTY = ~0ULL;
    size_t Home(ULONGLONG value) const;
    void Rehash(size_t capacity);

    std::vector<ULONGLONG> m_table; // EMPTY marks a free place
    size_t m_mask = 0;
    size_t m_size = 0;          // values in the table
    bool m_hasEmptyKey = false; // the value EMPTY itself, held aside
};
