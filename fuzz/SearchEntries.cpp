// Fuzz target: the sector search's buffer scans with random entries over a
// random buffer of whole sectors, held in an allocation of its exact size
// so that a read outside it is seen. Each match found is checked against
// MatchEntry at the address answered, and the sector runs of the search
// loop must find what the forward buffer scan finds.
#include "sectortools/SearchEntries.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return 0;
    // Header: sector size choice, entry count, spare bytes after the sectors.
    static const int kSectorSizes[] = {512, 64, 1, 4096, 2048};
    const int sectorSize = kSectorSizes[data[0] % 5];
    const int entryCount = 1 + data[1] % 4;
    const size_t spare = data[2] % 40;
    size_t at = 3;
    CSearchEntries entries;
    entries.m_sectorSize = sectorSize;
    for (int i = 0; i < entryCount && at + 4 <= size; ++i) {
        CSearchEntry e;
        e.negate = data[at] & 1;
        e.ignoreCase = (data[at] >> 1) & 1;
        e.offset = (data[at] & 4) ? -1 : (int)(data[at + 1] | (data[at + 2] & 1) << 8);
        e.length = 1 + data[at + 3] % 8;
        at += 4;
        for (int k = 0; k < e.length && at < size; ++k)
            e.bytes[k] = data[at++];
        entries.m_entries.push_back(e);
    }
    entries.Prepare();
    const size_t rest = size - at;
    const int count = (int)(rest / (size_t)sectorSize);
    if (count < 1)
        return 0;
    const size_t bytes = (size_t)count * (size_t)sectorSize + spare;
    std::vector<BYTE> buffer(bytes);
    std::memcpy(buffer.data(), data + at, std::min(bytes, rest));
    for (int backward = 0; backward < 2; ++backward) {
        int length = 0;
        const BYTE* hit = backward ? entries.ScanBufferBackward(buffer.data(), buffer.size(), count, length)
                                   : entries.ScanBufferForward(buffer.data(), buffer.size(), count, length);
        if (!hit)
            continue;
        Check(hit >= buffer.data() && hit + length <= buffer.data() + buffer.size());
        bool matched = false;
        for (const CSearchEntry& e : entries.m_entries)
            if (e.length == length && entries.MatchEntry(hit, e))
                matched = true;
        Check(matched);
    }
    // The runs of the search loop, sector by sector up to the last start
    // that the shortest entry fits from.
    const size_t whole = (size_t)count * (size_t)sectorSize;
    if (!entries.m_allBound && whole >= (size_t)entries.m_minLength) {
        int expectedLength = 0;
        const BYTE* expected = entries.ScanBufferForward(buffer.data(), buffer.size(), count, expectedLength);
        const BYTE* limit = buffer.data() + buffer.size();
        const BYTE* starts = buffer.data() + whole - (size_t)entries.m_minLength + 1;
        const BYTE* found = nullptr;
        int foundLength = 0;
        for (const BYTE* sector = buffer.data(); sector < starts && !found; sector += sectorSize) {
            bool matched = false;
            const BYTE* runEnd = std::min(sector + sectorSize, starts);
            const BYTE* at = entries.ScanRun(sector, sector, runEnd, limit, true, foundLength, matched);
            Check(at >= sector && at <= runEnd && (matched || at == runEnd));
            if (matched)
                found = at;
        }
        Check(found == expected && (!found || foundLength == expectedLength));
        // With bytes beyond the limit unknown, a start an entry could run
        // past is handed back undecided.
        const size_t cut = (size_t)data[2] * 7 % buffer.size() + 1;
        bool matched = false;
        int length = 0;
        const BYTE* runEnd = buffer.data() + std::min(cut, (size_t)sectorSize);
        const BYTE* at = entries.ScanRun(buffer.data(), buffer.data(), runEnd, buffer.data() + cut, false, length, matched);
        Check(at >= buffer.data() && at <= runEnd);
        if (matched) {
            bool entryMatches = false;
            for (const CSearchEntry& e : entries.m_entries)
                if (e.length == length && at + length <= buffer.data() + cut && entries.MatchEntry(at, e))
                    entryMatches = true;
            Check(entryMatches);
        } else if (at < runEnd)
            Check((size_t)(buffer.data() + cut - at) < (size_t)entries.m_maxLength);
    }
    return 0;
}
