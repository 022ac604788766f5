// A set of item indexes kept as disjoint half-open ranges, so that a
// million-row owner-data list can be selected whole in constant space.
#pragma once

#include <climits>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace winui {

class IndexRanges {
public:
    bool Contains(int i) const
    {
        auto it = m_ranges.upper_bound(i);
        if (it == m_ranges.begin())
            return false;
        --it;
        return i < it->second;
    }
    // Adds [a, b).
    void Add(int a, int b)
    {
        if (a >= b)
            return;
        auto it = m_ranges.upper_bound(a);
        if (it != m_ranges.begin() && std::prev(it)->second >= a) {
            --it;
            a = it->first;
            b = std::max(b, it->second);
        }
        while (it != m_ranges.end() && it->first <= b) {
            b = std::max(b, it->second);
            it = m_ranges.erase(it);
        }
        m_ranges[a] = b;
    }
    // Removes [a, b).
    void Remove(int a, int b)
    {
        if (a >= b)
            return;
        auto it = m_ranges.upper_bound(a);
        if (it != m_ranges.begin())
            --it;
        std::vector<std::pair<int, int>> keep;
        while (it != m_ranges.end() && it->first < b) {
            if (it->second <= a) {
                ++it;
                continue;
            }
            if (it->first < a)
                keep.emplace_back(it->first, a);
            if (it->second > b)
                keep.emplace_back(b, it->second);
            it = m_ranges.erase(it);
        }
        for (auto& k : keep)
            m_ranges[k.first] = k.second;
    }
    void Clear() { m_ranges.clear(); }
    bool Empty() const { return m_ranges.empty(); }
    int64_t Count() const
    {
        int64_t n = 0;
        for (auto& r : m_ranges)
            n += r.second - r.first;
        return n;
    }
    // The first index above after (after = -1: the first), -1 for none.
    int Next(int after) const
    {
        int from = after < 0 ? 0 : after + 1;
        if (after == INT_MAX)
            return -1;
        if (Contains(from))
            return from;
        auto it = m_ranges.upper_bound(from);
        return it == m_ranges.end() ? -1 : it->first;
    }
    // The last index below before, -1 for none.
    int Previous(int before) const
    {
        if (before <= 0)
            return -1;
        int from = before - 1;
        auto it = m_ranges.upper_bound(from);
        if (it == m_ranges.begin())
            return -1;
        --it;
        return std::min(from, it->second - 1);
    }

private:
    std::map<int, int> m_ranges; // start -> end (exclusive)
};

} // namespace winui
