// Fuzz target: the sector search's buffer scans with random entries over a
// random buffer of whole sectors, held in an allocation of its exact size
// so that a read outside it is seen. Each match found is checked against
// MatchEntry at the address answered.
#include "sectortools/SearchEntries.h"

#include <cstdint>
#include <cstdlib>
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
    return 0;
}
