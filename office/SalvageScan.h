// The byte-by-byte passes of the raw salvage: every offset of the file where
// need bytes are left is handed to match in order, read in large windows
// that overlap by need bytes. match(offset, bytes, count) sees the offset
// and count - 1 more in the window and answers the offset to go on from
// (offset + 1 for the next one); an answer beyond the window moves the
// reading there.
#pragma once

#include "engine/EntryReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace salvagescan {

constexpr size_t kWindow = 1 << 20;

template <class Match>
void ScanOffsets(CEntryReader* reader, ULONGLONG fileSize, size_t need, ULONGLONG from, Match match)
{
    std::vector<BYTE> window(kWindow + need);
    ULONGLONG base = from;
    while (base < fileSize) {
        size_t want = (size_t)std::min<ULONGLONG>(kWindow + need - 1, fileSize - base);
        size_t got = reader->ReadAt(window.data(), base, want);
        if (got < need)
            return;
        size_t limit = std::min(got - need + 1, kWindow);
        size_t i = 0;
        ULONGLONG next = base + kWindow;
        while (i < limit) {
            ULONGLONG resume = match(base + i, (const BYTE*)window.data() + i, limit - i);
            if (resume <= base + i)
                resume = base + i + 1;
            if (resume >= base + limit) {
                next = std::max<ULONGLONG>(resume, base + limit);
                break;
            }
            i = (size_t)(resume - base);
        }
        if (got < want && next >= base + limit)
            return;
        base = next;
    }
}

// Offsets where the signature starts.
template <class Found>
void ScanSignature(CEntryReader* reader, ULONGLONG fileSize, const BYTE* signature, size_t length, Found found)
{
    const BYTE first = signature[0];
    ScanOffsets(reader, fileSize, length, 0, [&](ULONGLONG at, const BYTE* p, size_t count) -> ULONGLONG {
        const BYTE* hit = (const BYTE*)memchr(p, first, count);
        if (!hit)
            return at + count;
        at += (ULONGLONG)(hit - p);
        if (memcmp(hit, signature, length) != 0)
            return at + 1;
        return found(at, hit);
    });
}
}
