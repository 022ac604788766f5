// File access and the compound-file reading of the Word reader.
#include "doctext/WordDocument.h"

#include <cstring>
#include <set>

namespace {
// Marks the end of a block chain in the depot, so a chain that starts with it is empty.
const DWORD kChainEnd = 0xFFFFFFFEu;
// The highest block number a chain may hold; it matches the cap of 0x800000 depot entries set in
// OpenCompound.
const DWORD kMaxBlock = 0x7FFFFFu;

// Builds the value byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: 78 56 34 12 gives 0x12345678.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}
}

bool ReadFileAt(void* buffer, size_t count, LONGLONG offset, CRecoveredFile* file)
{
    // Offsets beyond 32 bits are refused before the file is touched.
    if (!buffer || !file || offset < 0 || offset > 0xFFFFFFFFLL)
        return false;
    if (count == 0)
        return true;
    if (file->Seek(offset, 0) != (ULONGLONG)offset)
        return false;
    // A short read counts as a failure, though the buffer may already be partly overwritten.
    return file->Read(buffer, count) == count;
}

// Answers 0 for a failed read as well as for a stored zero, so a caller cannot tell the two apart.
DWORD CWordDocument::ReadLe32At(LONGLONG offset)
{
    BYTE b[4];
    return ReadFileAt(b, 4, offset, m_file) ? Le32(b) : 0;
}

bool CWordDocument::OpenCompound()
{
    // Whole sectors less two, so at least three are needed. A file of 10240 bytes has 20 sectors:
    // available is 18 and depotSize 19, the blocks that follow the header. A partial last sector
    // is dropped by the division.
    LONGLONG available = m_size / 512 - 2;
    if (available <= 0)
        return false;
    const DWORD depotSize = (DWORD)std::min<LONGLONG>(available + 1, 0x800000);
    BYTE header[512];
    if (!ReadFileAt(header, 512, 0, m_file))
        return false;
    // Only 512-byte sectors (version 3).
    if (Le16(header + 0x1E) != 9)
        return false;
    DWORD depotBlocks = Le32(header + 0x2C);
    DWORD directoryStart = Le32(header + 0x30);
    DWORD smallDepotStart = Le32(header + 0x3C);
    DWORD extraStart = Le32(header + 0x44);
    // Each depot block holds 128 entries: a count beyond the file is a lie.
    if (depotBlocks == 0 || depotBlocks > depotSize)
        return false;

    std::vector<DWORD> depotList;
    // The header has room for the first 109 depot block numbers; further ones come from a chain of
    // extra blocks, each with 127 numbers and the link to the next in its last four bytes.
    for (DWORD i = 0; i < depotBlocks && i < 109; ++i)
        depotList.push_back(Le32(header + 0x4C + i * 4));
    std::set<DWORD> seenExtra;
    while (extraStart != kChainEnd && depotList.size() < depotBlocks) {
        // A block number met twice means the extra chain loops, and the open fails instead of
        // reading on.
        if (extraStart >= depotSize || !seenExtra.insert(extraStart).second)
            return false;
        BYTE extra[512];
        if (!ReadFileAt(extra, 512, ((LONGLONG)extraStart + 1) * 512, m_file))
            return false;
        for (DWORD i = 0; i < 127 && depotList.size() < depotBlocks; ++i)
            depotList.push_back(Le32(extra + i * 4));
        extraStart = Le32(extra + 508);
    }
    if (depotList.size() != depotBlocks)
        return false;

    // The depot must describe exactly every block of the file: clusters
    // appended beyond it are refused.
    if ((ULONGLONG)depotBlocks * 128 < depotSize)
        return false;
    // Entry n gives the block that follows block n. With 19 blocks, one depot block of 128 entries
    // is read and its last 109 entries are ignored.
    m_depot.assign(depotSize, 0xFFFFFFFFu);
    DWORD filled = 0;
    for (DWORD b : depotList) {
        if (filled >= depotSize)
            break;
        if (b >= depotSize)
            return false;
        BYTE block[512];
        // Block b starts at (b + 1) * 512 because the header takes the first 512 bytes of the
        // file.
        if (!ReadFileAt(block, 512, ((LONGLONG)b + 1) * 512, m_file))
            return false;
        for (DWORD i = 0; i < 128 && filled < depotSize; ++i)
            m_depot[filled++] = Le32(block + i * 4);
    }
    if (filled != depotSize)
        return false;

    // Collects the chain from `first` in file order. It fails on a block outside the depot or one
    // met twice, which bounds the loop; a `first` equal to kChainEnd succeeds with an empty list,
    // so callers that need blocks must test for that.
    auto chainOf = [&](DWORD first, std::vector<DWORD>& out) {
        out.clear();
        std::vector<bool> seen(depotSize, false);
        for (DWORD b = first; b != kChainEnd;) {
            if (b >= depotSize || b > kMaxBlock || seen[b])
                return false;
            seen[b] = true;
            out.push_back(b);
            b = m_depot[b];
        }
        return true;
    };

    std::vector<DWORD> smallDepotBlocks;
    if (smallDepotStart != kChainEnd && smallDepotStart != 0xFFFFFFFFu) {
        if (!chainOf(smallDepotStart, smallDepotBlocks))
            return false;
        for (DWORD b : smallDepotBlocks) {
            BYTE block[512];
            if (!ReadFileAt(block, 512, ((LONGLONG)b + 1) * 512, m_file))
                return false;
            for (DWORD i = 0; i < 128; ++i)
                m_smallDepot.push_back(Le32(block + i * 4));
        }
    }

    std::vector<DWORD> directory;
    if (!chainOf(directoryStart, directory) || directory.empty())
        return false;
    // A directory entry takes 128 bytes, so each 512-byte block holds four.
    const DWORD entries = (DWORD)directory.size() * 4;
    std::vector<BYTE> dir((size_t)entries * 128);
    for (size_t i = 0; i < directory.size(); ++i)
        if (!ReadFileAt(&dir[i * 512], 512, ((LONGLONG)directory[i] + 1) * 512, m_file))
            return false;

    // Depths from the root, by an explicit bounded walk.
    std::vector<DWORD> depth(entries, 0xFFFFFFFFu);
    struct Item { DWORD entry, depth; };
    std::vector<Item> stack{{0, 0}};
    size_t steps = 0;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        // An entry is taken again only at a smaller depth than before, so looping links die out;
        // the depth and step limits bound the walk on damaged directories.
        if (it.entry >= entries || it.depth > 26 || it.depth >= depth[it.entry] || ++steps > (size_t)entries * 4)
            continue;
        depth[it.entry] = it.depth;
        const BYTE* e = &dir[(size_t)it.entry * 128];
        // Two sibling links, then the child link. Siblings keep the depth and a child adds one, so
        // entries directly below the root get depth 1.
        DWORD links[3] = {Le32(e + 0x44), Le32(e + 0x48), Le32(e + 0x4C)};
        for (int k = 0; k < 3; ++k) {
            if (links[k] == 0xFFFFFFFFu)
                continue;
            // A link outside the directory fails the whole open, while an entry that is too deep
            // or already reached is just skipped.
            if (links[k] >= entries)
                return false;
            stack.push_back({links[k], k == 2 ? it.depth + 1 : it.depth});
        }
    }
    const BYTE* root = &dir[0];
    if (root[0x42] != 5)
        return false;
    // For the root entry, start and size describe the chain of 512-byte blocks in which the
    // 64-byte small blocks are packed.
    DWORD smallStart = Le32(root + 0x74);
    DWORD smallSize = Le32(root + 0x78);

    bool found = false;
    bool taken[6] = {};
    for (DWORD i = 0; i < entries; ++i) {
        const BYTE* e = &dir[(size_t)i * 128];
        WORD nameBytes = Le16(e + 0x40);
        // The name length is in bytes and includes the terminator: "WordDocument" has 26 bytes, so
        // 13 units, of which 12 are copied. More than 32 units fails the open even for an entry
        // that would be skipped below.
        DWORD units = (nameBytes + 1u) / 2;
        if (units > 32)
            return false;
        // Takes non-empty streams directly below the root, so the streams of an embedded document,
        // which lie deeper, cannot replace the main ones.
        if (depth[i] != 1 || e[0x42] != 2 || units < 2 || Le32(e + 0x78) == 0)
            continue;
        char name[33] = {};
        for (DWORD k = 0; k + 1 < units; ++k)
            name[k] = (char)e[k * 2];
        WordStream s{Le32(e + 0x74), Le32(e + 0x78)};
        static const char* const names[6] = {"WordDocument", "Data", "0Table", "1Table", "\005SummaryInformation",
                                             "\005DocumentSummaryInformation"};
        WordStream* slots[6] = {&m_streams.wordDocument, &m_streams.data, &m_streams.table0, &m_streams.table1,
                                &m_streams.summary, &m_streams.docSummary};
        for (int k = 0; k < 6; ++k)
            if (!taken[k] && strcmp(name, names[k]) == 0) {
                // The first entry with a name wins; later duplicates leave the slot alone.
                taken[k] = true;
                *slots[k] = s;
                if (k == 0)
                    found = true;
            }
        if (strcmp(name, "Book") == 0 || strcmp(name, "Workbook") == 0)
            m_streams.workbook = true;
    }
    if (!found)
        return false;
    if (smallSize > 0 && smallStart != kChainEnd) {
        if (!chainOf(smallStart, m_smallBlocks))
            return false;
    }
    // The main stream must be large enough to live in 512-byte blocks; a smaller one is refused.
    return m_streams.wordDocument.size >= 4096;
}

// Walks the depot from the first block on each call, so the cost grows with the offset. Answers -1
// past the stream's end or where the chain leaves the depot.
LONGLONG CWordDocument::StreamByteToFile(const WordStream& s, DWORD offset)
{
    // Streams below 4096 bytes lie in 64-byte blocks chained by the small depot, larger ones in
    // 512-byte blocks chained by the main depot.
    const bool big = s.size >= 4096;
    const DWORD blockSize = big ? 512 : 64;
    if (offset >= s.size)
        return -1;
    DWORD b = s.firstBlock;
    DWORD index = offset / blockSize;
    const std::vector<DWORD>& depot = big ? m_depot : m_smallDepot;
    for (DWORD i = 0; i < index; ++i) {
        if (b >= depot.size())
            return -1;
        b = depot[b];
    }
    if (b >= depot.size())
        return -1;
    DWORD within = offset % blockSize;
    if (big)
        return ((LONGLONG)b + 1) * 512 + within;
    // Eight small blocks fit in one big block: small block 19 is in entry 2 of m_smallBlocks, 3 *
    // 64 = 192 bytes in.
    DWORD bigIndex = b / 8;
    if (bigIndex >= m_smallBlocks.size())
        return -1;
    return ((LONGLONG)m_smallBlocks[bigIndex] + 1) * 512 + (b % 8) * 64 + within;
}

// Splits a stream range at block borders and hands each piece to the picture list with its file
// and stream offsets. Pieces added before a failure stay in the list.
bool CWordDocument::AddStreamDataBlocks(const WordStream& s, DWORD offset, DWORD count)
{
    // The sum is taken in 64 bits, so a large offset plus count cannot wrap round and pass.
    if ((ULONGLONG)offset + count > s.size || (LONGLONG)s.size > m_size)
        return false;
    const bool big = s.size >= 4096;
    const DWORD blockSize = big ? 512 : 64;
    const std::vector<DWORD>* chain = big ? ChainOf(s) : nullptr;
    ULONGLONG at = offset;
    const ULONGLONG end = (ULONGLONG)offset + count;
    while (at < end) {
        DWORD within = (DWORD)(at % blockSize);
        // In a big stream, offset 500 with count 100 gives pieces of 12 and 88 bytes.
        DWORD n = (DWORD)std::min<ULONGLONG>(blockSize - within, end - at);
        LONGLONG file;
        if (big) {
            size_t index = (size_t)(at / 512);
            if (index >= chain->size())
                return false;
            file = ((LONGLONG)(*chain)[index] + 1) * 512 + within;
        } else {
            file = StreamByteToFile(s, (DWORD)at);
        }
        if (file < 0 || !m_pictures.AddDataBlock(DataBlock{file, (LONGLONG)at, n}))
            return false;
        at += n;
    }
    return true;
}

// Builds the chain at the first request and keeps it under the stream's first block, which spares
// later reads the walk through the depot.
const std::vector<DWORD>* CWordDocument::ChainOf(const WordStream& s)
{
    auto it = m_chains.find(s.firstBlock);
    if (it != m_chains.end())
        return &it->second;
    std::vector<DWORD> chain;
    const size_t want = ((size_t)s.size + 511) / 512;
    std::vector<bool> seen(m_depot.size(), false);
    for (DWORD b = s.firstBlock; chain.size() < want;) {
        // A broken or looping chain gives a shorter list, not an error; callers compare their
        // index with its size.
        if (b >= m_depot.size() || seen[b])
            break;
        seen[b] = true;
        chain.push_back(b);
        b = m_depot[b];
    }
    return &(m_chains[s.firstBlock] = std::move(chain));
}

bool CWordDocument::ReadStreamAt(const WordStream& s, void* buffer, DWORD offset, DWORD count)
{
    if (!buffer || count == 0 || (ULONGLONG)offset + count > s.size)
        return false;
    const bool big = s.size >= 4096;
    if (big) {
        // Through the stream's chain, built once.
        const std::vector<DWORD>& chain = *ChainOf(s);
        BYTE* out = (BYTE*)buffer;
        while (count > 0) {
            size_t index = offset / 512;
            if (index >= chain.size())
                return false;
            DWORD within = offset % 512;
            DWORD n = std::min<DWORD>(512 - within, count);
            if (!ReadFileAt(out, n, ((LONGLONG)chain[index] + 1) * 512 + within, m_file))
                return false;
            out += n;
            offset += n;
            count -= n;
        }
        return true;
    }
    const DWORD blockSize = big ? 512 : 64;
    const std::vector<DWORD>& depot = big ? m_depot : m_smallDepot;
    BYTE* out = (BYTE*)buffer;
    DWORD b = s.firstBlock;
    DWORD skip = offset;
    size_t steps = 0;
    while (count > 0) {
        // A chain with more steps than the depot has entries must repeat a block, so the count
        // ends a loop without a set of visited blocks.
        if (b >= depot.size() || ++steps > depot.size())
            return false;
        // Blocks wholly before the offset are passed over without being read; the remainder
        // applies to the first block read and is then cleared.
        if (skip >= blockSize) {
            skip -= blockSize;
            b = depot[b];
            continue;
        }
        LONGLONG at;
        if (big) {
            at = ((LONGLONG)b + 1) * 512;
        } else {
            if (b / 8 >= m_smallBlocks.size())
                return false;
            at = ((LONGLONG)m_smallBlocks[b / 8] + 1) * 512 + (b % 8) * 64;
        }
        DWORD n = std::min(blockSize - skip, count);
        if (!ReadFileAt(out, n, at + skip, m_file))
            return false;
        out += n;
        count -= n;
        skip = 0;
        b = depot[b];
    }
    return true;
}

bool CWordDocument::ReadWholeStream(const WordStream& s, std::vector<BYTE>& out)
{
    out.clear();
    // The size comes from the directory, so it is held against the file size before memory is
    // reserved for it.
    if (s.size == 0 || (LONGLONG)s.size > m_size)
        return false;
    out.resize(s.size);
    if (!ReadStreamAt(s, out.data(), 0, s.size)) {
        out.clear();
        return false;
    }
    return true;
}
