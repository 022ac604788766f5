// The byte-by-byte passes of the raw salvage as one walk over the file, read
// in large windows: a test at every block start, handled at once, and the
// offsets of several signatures, kept so that each signature's finds can be
// handled afterwards in the order of a pass of its own.
#pragma once

#include "engine/EntryReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace salvagescan {

constexpr size_t kWindow = 1 << 20;
constexpr size_t kBlock = 512;
// Offsets kept per signature in one walk (8 bytes each); a file holding
// more finds has the rest looked for by a further walk.
constexpr size_t kMaxHits = 1 << 19;
constexpr ULONGLONG kNone = ~0ull;
constexpr size_t kMaxSignatures = 8;

struct Signature {
    const BYTE* bytes;
    size_t length;  // 2 to 64 bytes
};

// Positions i < count - 1 of p where p[i], p[i + 1] equal firsts[s],
// seconds[s] for some s < n, appended in order.
void FindPairs(const BYTE* p, size_t count, const BYTE* firsts, const BYTE* seconds, size_t n,
               std::vector<unsigned>& out);

class CSignatureWalk {
public:
    CSignatureWalk(const Signature* signatures, size_t count)
        : m_signatures(signatures, signatures + std::min(count, kMaxSignatures)), m_hits(m_signatures.size()),
          m_restFrom(m_signatures.size(), kNone)
    {
        for (size_t s = 0; s < m_signatures.size(); ++s) {
            m_firsts[s] = m_signatures[s].bytes[0];
            m_seconds[s] = m_signatures[s].bytes[1];
        }
    }

    // The walk from offset from for the signatures, and from blockFrom on
    // (kNone for none) block(at, p, avail) at every block start whose first
    // blockNeed bytes are there: p holds avail bytes of the file from at;
    // it answers the next block start (at + kBlock for the next block), or
    // kNone to end the walk, which then answers false. A short read ends
    // the walk.
    template <class Block>
    bool Walk(CEntryReader* reader, ULONGLONG fileSize, ULONGLONG from, ULONGLONG blockFrom, size_t blockNeed,
              Block block)
    {
        std::vector<BYTE> window(kWindow);
        ULONGLONG nextBlock = blockFrom;
        ULONGLONG base = std::min(from, blockFrom) / kBlock * kBlock;
        while (base < fileSize) {
            size_t want = (size_t)std::min<ULONGLONG>(kWindow, fileSize - base);
            size_t got = reader->ReadAt(window.data(), base, want);
            const BYTE* p = window.data();
            while (nextBlock != kNone && nextBlock >= base && nextBlock < base + got) {
                size_t i = (size_t)(nextBlock - base);
                const BYTE* at = p + i;
                size_t avail = got - i;
                BYTE across[kBlock];
                if (avail < blockNeed && got == want && base + got < fileSize) {
                    // A block start in the window's last bytes.
                    at = across;
                    avail = reader->ReadAt(across, nextBlock, std::min<size_t>(sizeof across, blockNeed));
                }
                if (avail < blockNeed) {
                    nextBlock = kNone;
                    break;
                }
                ULONGLONG next = block(nextBlock, at, avail);
                if (next == kNone)
                    return false;
                nextBlock = std::max(next, nextBlock + 1);
            }
            if (!m_signatures.empty() && from < base + got)
                FindSignatures(reader, p, base, got, std::max(from, base));
            if (got < want)
                break;
            base += want;
        }
        return true;
    }

    const std::vector<ULONGLONG>& Hits(size_t s) const { return m_hits[s]; }
    // Where offsets stopped being kept, kNone when all were.
    ULONGLONG RestFrom(size_t s) const { return m_restFrom[s]; }

private:
    void FindSignatures(CEntryReader* reader, const BYTE* p, ULONGLONG base, size_t got, ULONGLONG from)
    {
        size_t start = (size_t)(from - base);
        m_pairs.clear();
        FindPairs(p + start, got - start, m_firsts, m_seconds, m_signatures.size(), m_pairs);
        for (unsigned i : m_pairs)
            Check(reader, p, base, got, start + i);
        // The last byte's signatures go on in the next window.
        if (got > start)
            for (size_t s = 0; s < m_signatures.size(); ++s)
                if (p[got - 1] == m_firsts[s]) {
                    Check(reader, p, base, got, got - 1);
                    break;
                }
    }

    void Check(CEntryReader* reader, const BYTE* p, ULONGLONG base, size_t got, size_t i)
    {
        for (size_t s = 0; s < m_signatures.size(); ++s) {
            const Signature& sig = m_signatures[s];
            if (p[i] != sig.bytes[0] || m_restFrom[s] != kNone)
                continue;
            bool match;
            if (i + sig.length <= got) {
                match = memcmp(p + i, sig.bytes, sig.length) == 0;
            } else {
                BYTE tail[64];
                size_t n = std::min(sig.length, sizeof tail);
                match = n == sig.length && reader->ReadAt(tail, base + i, n) == n && memcmp(tail, sig.bytes, n) == 0;
            }
            if (!match)
                continue;
            if (m_hits[s].size() >= kMaxHits)
                m_restFrom[s] = base + i;
            else
                m_hits[s].push_back(base + i);
        }
    }

    std::vector<Signature> m_signatures;
    BYTE m_firsts[kMaxSignatures] = {};
    BYTE m_seconds[kMaxSignatures] = {};
    std::vector<std::vector<ULONGLONG>> m_hits;
    std::vector<ULONGLONG> m_restFrom;
    std::vector<unsigned> m_pairs;
};

// The finds of signature s of walk in order, as a pass of their own handles
// them: found(offset) answers the offset to go on from (offset + 1 for the
// next find); finds before it are passed over.
template <class Found>
void FollowHits(CEntryReader* reader, ULONGLONG fileSize, const CSignatureWalk& walk, size_t s,
                const Signature& signature, Found found)
{
    ULONGLONG resume = 0;
    auto follow = [&](const std::vector<ULONGLONG>& hits) {
        for (ULONGLONG at : hits)
            if (at >= resume)
                resume = std::max(found(at), at + 1);
    };
    follow(walk.Hits(s));
    for (ULONGLONG rest = walk.RestFrom(s); rest != kNone;) {
        CSignatureWalk more(&signature, 1);
        more.Walk(reader, fileSize, std::max(rest, resume), kNone, 0, [](ULONGLONG, const BYTE*, size_t) {
            return kNone;
        });
        follow(more.Hits(0));
        rest = more.RestFrom(0);
    }
}

// Offsets where the signature starts, handled as FollowHits does.
template <class Found>
void ScanSignature(CEntryReader* reader, ULONGLONG fileSize, const BYTE* bytes, size_t length, Found found)
{
    const Signature signature = {bytes, length};
    CSignatureWalk walk(&signature, 1);
    walk.Walk(reader, fileSize, 0, kNone, 0, [](ULONGLONG, const BYTE*, size_t) { return kNone; });
    FollowHits(reader, fileSize, walk, 0, signature, found);
}
}
