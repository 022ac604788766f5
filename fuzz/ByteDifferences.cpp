// The difference runs of two byte sources: the input's first byte chooses
// the feed size, the rest splits into the two sources (the second half
// shortened by the second byte). The runs must equal a byte-wise walk.
#include "sectortools/ByteDifferences.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t chunk = 1 + data[0] * 37u;
    const size_t cut = data[1];
    data += 2;
    size -= 2;
    const size_t half = size / 2;
    const BYTE* a = data;
    const BYTE* b = data + half;
    const size_t lengthA = half;
    const size_t lengthB = size - half > cut ? size - half - cut : 0;
    const size_t common = std::min(lengthA, lengthB);

    CByteDifferences d;
    for (size_t at = 0; at < common; at += chunk)
        d.Feed(a + at, b + at, std::min(chunk, common - at));
    d.Finish(lengthA, lengthB);

    std::vector<ByteDifference> want;
    for (size_t i = 0; i < common;) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < common && a[j] != b[j])
            ++j;
        want.push_back({i, j - 1});
        i = j;
    }
    if (lengthA != lengthB)
        want.push_back({common, std::max(lengthA, lengthB) - 1});
    const auto& got = d.Ranges();
    if (got.size() != want.size())
        abort();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].first != want[i].first || got[i].last != want[i].last)
            abort();
    return 0;
}
