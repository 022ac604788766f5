// Salvage reading: directory and FAT sectors found by their look.
#include "engine/EntryReader.h"
#include "office/Ole2Reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const size_t kSector = 512;
// "Root Entry" sectors weighed against each other (old copies left behind).
const size_t kMaxRootCandidates = 64;

// The first entry of a sector looks like a directory entry.
bool HasDirectoryLook(const BYTE* e)
{
    WORD length = ReadLe16(e + 64);
    BYTE type = e[66];
    if (length < 1 || length > 63 || (type != 1 && type != 2 && type != 5) || e[0] == 0)
        return false;
    for (int i = 0; i + 5 <= length && i + 1 < 64; ++i)
        if (e[i] == 0 && (e[i + 1] < 32 || e[i + 1] > 127))
            return false;
    for (int i = length; i < 64; ++i)
        if (e[i])
            return false;
    return true;
}

bool IsGoodEntry(const BYTE* e)
{
    WORD length = ReadLe16(e + 64);
    BYTE type = e[66];
    if (length < 1 || length > 64 || (type != 1 && type != 2 && type != 5))
        return false;
    for (int i = 0; i < length; ++i) {
        BYTE b = e[i];
        if (!(b == 0 || b == 1 || b == 5 || (b >= 32 && b <= 128)))
            return false;
    }
    return true;
}

// The piece at offset: the bytes read, 0 at the end.
size_t ReadPiece(CEntryReader* reader, ULONGLONG offset, BYTE* out)
{
    memset(out, 0, kSector);
    return reader->ReadAt(out, offset, kSector);
}

// 512-byte pieces read in order, a block of them at a time. A block that
// comes back short before the file's end is read again piece by piece, so
// every piece reads as it would alone.
class PieceReader {
public:
    PieceReader(CEntryReader* reader, ULONGLONG fileSize) : m_reader(reader), m_fileSize(fileSize) {}

    // The piece at offset (a multiple of 512) into out; the bytes read.
    size_t Read(ULONGLONG offset, BYTE* out)
    {
        if (offset < m_start || offset >= m_start + kBlock)
            Fill(offset);
        if (m_piecewise)
            return ReadPiece(m_reader, offset, out);
        size_t at = (size_t)(offset - m_start);
        size_t got = at < m_got ? std::min(kSector, m_got - at) : 0;
        memcpy(out, m_block.data() + at, got);
        memset(out + got, 0, kSector - got);
        return got;
    }

private:
    static constexpr size_t kBlock = 256 * kSector;

    void Fill(ULONGLONG offset)
    {
        m_start = offset;
        m_block.resize(kBlock);
        m_got = m_reader->ReadAt(m_block.data(), offset, kBlock);
        const ULONGLONG wanted = offset < m_fileSize ? std::min<ULONGLONG>(kBlock, m_fileSize - offset) : 0;
        m_piecewise = m_got < wanted;
    }

    CEntryReader* m_reader;
    ULONGLONG m_fileSize;
    ULONGLONG m_start = ~0ull - kBlock;
    std::vector<BYTE> m_block;
    size_t m_got = 0;
    bool m_piecewise = false;
};
}

BOOL COle2Reader::CollectDirectorySectors(CEntryReader* reader, ULONGLONG fileSize, BYTE** buffer, DWORD* size)
{
    if (!reader || !buffer || !size || fileSize == 0)
        return FALSE;
    ULONGLONG sectors = fileSize / kSector + 1;
    BYTE piece[kSector];
    std::vector<BYTE> found;
    PieceReader pieces(reader, fileSize);
    for (ULONGLONG i = 0; i < sectors; ++i) {
        size_t got = pieces.Read(i * kSector, piece);
        if (got < 128 || got > kSector)
            continue;
        if (HasDirectoryLook(piece))
            found.insert(found.end(), piece, piece + kSector);
    }
    if (found.empty() || found.size() > 0xFFFFFFFFull)
        return FALSE;
    BYTE* out = (BYTE*)malloc(found.size());
    if (!out)
        return FALSE;
    memcpy(out, found.data(), found.size());
    *buffer = out;
    *size = (DWORD)found.size();
    return TRUE;
}

ULONGLONG COle2Reader::ChooseLiveDirectory(CEntryReader* reader, ULONGLONG fileSize,
                                           const std::vector<ULONGLONG>& roots)
{
    // A writer may leave an old directory sector behind (LibreOffice keeps
    // one near the start, marked free): the live directory is the one whose
    // sector and whose streams' first sectors the FAT found holds in use.
    BYTE* fatBytes = nullptr;
    DWORD fatSize = 0;
    if (!ScanFatSectors(reader, fileSize, &fatBytes, &fatSize) || !fatBytes) {
        free(fatBytes);
        return roots[0];
    }
    const DWORD entries = fatSize / 4;
    auto used = [&](DWORD s) { return s < entries && ReadLe32(fatBytes + 4 * (size_t)s) != OLE2_FREE_SECTOR; };
    ULONGLONG best = roots[0];
    long bestScore = -1;
    BYTE piece[kSector];
    for (ULONGLONG at : roots) {
        if (reader->ReadAt(piece, at, kSector) != kSector)
            continue;
        long score = at >= kSector && used((DWORD)(at / kSector - 1)) ? 1000 : 0;
        for (int e = 0; e < 4; ++e) {
            const BYTE* entry = piece + 128 * e;
            if (!IsGoodEntry(entry) || entry[66] != 2 || ReadLe32(entry + 120) < 4096)
                continue;
            score += used(ReadLe32(entry + 116)) ? 1 : -1;
        }
        if (score > bestScore) {
            bestScore = score;
            best = at;
        }
    }
    free(fatBytes);
    return best;
}

BOOL COle2Reader::FindDirectoryStart(CEntryReader* reader, ULONGLONG fileSize, ULONGLONG* startOffset, DWORD* count)
{
    if (!reader || !startOffset || !count)
        return FALSE;
    static const char16_t root[] = u"Root Entry";
    BYTE piece[kSector];
    std::vector<ULONGLONG> roots;
    PieceReader pieces(reader, fileSize);
    for (ULONGLONG at = 0; at < fileSize; at += kSector) {
        size_t got = pieces.Read(at, piece);
        if (got < 128 || got > kSector)
            break;
        if (memcmp(piece, root, 20) == 0 && roots.size() < kMaxRootCandidates)
            roots.push_back(at);
    }
    if (roots.empty())
        return FALSE;
    ULONGLONG start = roots.size() == 1 ? roots[0] : ChooseLiveDirectory(reader, fileSize, roots);
    DWORD n = 0;
    PieceReader fromStart(reader, fileSize);
    for (ULONGLONG at = start; at < fileSize; at += kSector) {
        if (fromStart.Read(at, piece) != kSector)
            break;
        int good = 0;
        bool bad = false;
        for (int e = 0; e < 4 && !bad; ++e) {
            if (IsGoodEntry(piece + 128 * e))
                ++good;
            else
                bad = true;
        }
        if (good)
            ++n;
        if (bad)
            break;
    }
    if (!n)
        return FALSE;
    *startOffset = start;
    *count = n;
    return TRUE;
}

BOOL COle2Reader::CheckFatEntries(const DWORD* entries, DWORD count, DWORD sectorCount, const BYTE* usedMap)
{
    if (!usedMap || !entries || !count)
        return FALSE;
    // One pass: a bad link refuses at once; all free or all zero refuses at the end.
    bool allFree = true, allZero = true;
    for (DWORD i = 0; i < count; ++i) {
        DWORD v = entries[i];
        allFree = allFree && v == OLE2_FREE_SECTOR;
        allZero = allZero && v == 0;
        if (v == 0 || IsOle2ChainEnd(v))
            continue;
        if (v >= sectorCount || usedMap[v] != 0xFF)
            return FALSE;
    }
    return !allFree && !allZero;
}

BOOL COle2Reader::ScanFatSectors(CEntryReader* reader, ULONGLONG fileSize, BYTE** buffer, DWORD* size)
{
    if (!reader || !buffer || !size || *buffer)
        return FALSE;
    ULONGLONG mapSize = fileSize / kSector + 1;
    if (mapSize > 0xFFFFFFFFull)
        return FALSE;
    std::vector<BYTE> map((size_t)mapSize, 0xFF);
    std::vector<BYTE> found;
    BYTE piece[kSector];
    DWORD entries[128];
    PieceReader pieces(reader, fileSize);
    for (ULONGLONG at = 0; at < fileSize; at += kSector) {
        if (pieces.Read(at, piece) != kSector)
            break;
        for (int i = 0; i < 128; ++i)
            entries[i] = ReadLe32(piece + 4 * i);
        if (!CheckFatEntries(entries, 128, (DWORD)mapSize, map.data()))
            continue;
        // Taken as the next FAT sector, a sector whose own number falls in
        // the range it covers must mark itself as a FAT sector (a MiniFAT
        // sector looks like a FAT otherwise).
        const ULONGLONG self = at / kSector - 1, first = found.size() / kSector * 128;
        if (at >= kSector && self >= first && self < first + 128 && entries[self - first] != OLE2_FAT_SECTOR)
            continue;
        for (DWORD v : entries)
            if (!IsOle2ChainEnd(v))
                map[v] = 1;
        found.insert(found.end(), piece, piece + kSector);
    }
    if (found.empty() || found.size() > 0xFFFFFFFFull)
        return FALSE;
    BYTE* out = (BYTE*)malloc(found.size());
    if (!out)
        return FALSE;
    memcpy(out, found.data(), found.size());
    *buffer = out;
    *size = (DWORD)found.size();
    return TRUE;
}

BOOL COle2Reader::FindDirectoryEntry(const char* name, const BYTE* directory, DWORD directorySize,
                                     COle2DirRecord* record)
{
    if (!name || !directory || !record || directorySize < kSector)
        return FALSE;
    for (DWORD at = 0; at + 128 <= directorySize; at += 128) {
        const BYTE* e = directory + at;
        WORD length = ReadLe16(e + 64);
        BYTE type = e[66];
        if (length == 0 || length > 64 || (type != 1 && type != 2 && type != 5))
            continue;
        bool bad = false;
        for (int i = 0; i < length && !bad; ++i)
            bad = (e[i] >= 2 && e[i] <= 31 && e[i] != 5) || e[i] >= 129;
        if (bad)
            continue;
        COle2DirRecord r;
        NarrowOle2Entry(e, r, 0);
        if (strcmp(r.name, name) == 0) {
            *record = r;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL COle2Reader::ReadHeaderFat(CEntryReader* reader, ULONGLONG fileSize, const BYTE* header, BYTE** fat, DWORD* size)
{
    if (!reader || !header || !fat || !size || fileSize == 0)
        return FALSE;
    DWORD nFat = ReadLe32(header + 0x2C);
    if (nFat == 0 || nFat >= 110)
        return FALSE;
    std::vector<BYTE> bytes((size_t)nFat * kSector);
    for (DWORD i = 0; i < nFat; ++i) {
        ULONGLONG at = ((ULONGLONG)ReadLe32(header + 0x4C + 4 * i) + 1) * kSector;
        if (reader->ReadAt(&bytes[(size_t)i * kSector], at, kSector) != kSector)
            return FALSE;
    }
    std::vector<DWORD> entries((size_t)nFat * 128);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = ReadLe32(&bytes[i * 4]);
    std::vector<BYTE> map(entries.size(), 0xFF);
    if (!CheckFatEntries(entries.data(), (DWORD)entries.size(), (DWORD)entries.size(), map.data()))
        return FALSE;
    BYTE* out = (BYTE*)malloc(bytes.size());
    if (!out)
        return FALSE;
    memcpy(out, bytes.data(), bytes.size());
    *fat = out;
    *size = (DWORD)bytes.size();
    return TRUE;
}

BOOL COle2Reader::CopyStreamData(CEntryReader* reader, LONG fileSize, const DWORD* fat, LONG fatSize, BYTE* output,
                                 COle2DirRecord record)
{
    if (!reader || !output || record.type == 5 || record.type == 1 || fileSize <= 0)
        return FALSE;
    const DWORD sectors = (DWORD)fileSize / kSector;
    DWORD s = record.startSector;
    if (IsOle2ChainEnd(s) || s > sectors)
        return FALSE;
    const DWORD size = record.size;
    if (fat && fatSize > 0) {
        if (size < 4096 && strncmp(record.name, "Curr", 4) == 0)
            return TRUE;
        const DWORD entries = (DWORD)fatSize / 4;
        // The output holds the size in whole sectors plus one.
        const ULONGLONG room = ((ULONGLONG)size + kSector - 1) / kSector * kSector + kSector;
        ULONGLONG copied = 0;
        std::vector<bool> seen(entries, false);
        while (s < sectors && !IsOle2ChainEnd(s) && copied + kSector <= room) {
            size_t got = reader->ReadAt(output + copied, ((ULONGLONG)s + 1) * kSector, kSector);
            copied += got;
            if (copied > size || s >= entries || seen[s])
                break;
            seen[s] = true;
            s = fat[s];
        }
        return TRUE;
    }
    ULONGLONG copied = 0;
    for (ULONGLONG at = ((ULONGLONG)s + 1) * kSector; copied < size; at += kSector) {
        size_t got = reader->ReadAt(output + copied, at, kSector);
        if (got == 0)
            break;
        copied += got;
    }
    return TRUE;
}

namespace {
const DWORD kSmallLimit = 4096;
const DWORD kRootLimit = 0xF00000;

// A sector of the document, whole or not at all.
bool ReadWholeSector(CEntryReader* reader, DWORD n, BYTE* out)
{
    return reader->ReadAt(out, ((ULONGLONG)n + 1) * kSector, kSector) == kSector;
}

// The MiniFAT and the mini stream of a document whose header and FAT are
// known, and one small stream copied out of them. fat holds fatTable
// entries; links are valid below fatEntries (nFat × 128).
struct MiniStreamCopy {
    CEntryReader* reader;
    ULONGLONG fileSize;
    const BYTE* header;
    const DWORD* fat;
    DWORD fatTable;
    DWORD fatEntries;

    // The stream (start mini sector, size bytes) into out; false on a
    // refused chain, MiniFAT or root, or a short read.
    bool Copy(DWORD rootStart, DWORD rootSize, DWORD start, DWORD size, BYTE* out) const
    {
        // The MiniFAT's chain.
        std::vector<DWORD> chain;
        std::vector<bool> seen(fatEntries, false);
        DWORD s = ReadLe32(header + 0x3C);
        if (s >= fatEntries && s != OLE2_END_OF_CHAIN)
            return false;
        while (s != OLE2_END_OF_CHAIN) {
            if (s >= fatTable || seen[s] || chain.size() >= fatEntries || (ULONGLONG)chain.size() * kSector >= fileSize)
                return false;
            seen[s] = true;
            chain.push_back(s);
            DWORD next = fat[s];
            if ((next >= fatEntries && next != OLE2_END_OF_CHAIN) || next == 0)
                return false;
            s = next;
        }
        if (chain.empty())
            return false;
        const DWORD miniCount = (DWORD)chain.size() * 128;
        std::vector<DWORD> miniFat(miniCount);
        BYTE sector[kSector];
        for (size_t k = 0; k < chain.size(); ++k) {
            if (!ReadWholeSector(reader, chain[k], sector))
                return false;
            for (int j = 0; j < 128; ++j)
                miniFat[k * 128 + j] = ReadLe32(sector + 4 * j);
        }
        std::vector<BYTE> fresh(fatEntries, 0xFF);
        if (!COle2Reader::CheckFatEntries(miniFat.data(), miniCount, fatEntries, fresh.data()))
            return false;

        // The mini stream along the root's chain.
        if (rootSize > kRootLimit)
            return false;
        const ULONGLONG wanted = std::min<ULONGLONG>(rootSize, fileSize + kSector);
        std::vector<BYTE> mini;
        std::fill(seen.begin(), seen.end(), false);
        s = rootStart;
        for (DWORD links = 0; s != OLE2_END_OF_CHAIN && s < fatEntries && s < fatTable && !seen[s] &&
                              mini.size() < wanted && links < fatEntries;
             ++links) {
            seen[s] = true;
            size_t at = mini.size();
            mini.resize(at + kSector);
            if (!ReadWholeSector(reader, s, mini.data() + at))
                return false;
            s = fat[s];
        }

        // The stream's mini sectors.
        memset(out, 0, size);
        std::vector<bool> seenMini(miniCount, false);
        DWORD m = start;
        for (DWORD done = 0, links = 0; m != OLE2_END_OF_CHAIN && done < size && links < miniCount; ++links) {
            ULONGLONG at = (ULONGLONG)m * 64;
            if (m >= miniCount || seenMini[m] || at + 64 > mini.size())
                break;
            seenMini[m] = true;
            DWORD n = std::min<DWORD>(64, size - done);
            memcpy(out + done, mini.data() + at, n);
            done += n;
            m = miniFat[m];
        }
        return true;
    }
};
}

BOOL COle2Reader::ReadSmallStream(CEntryReader* reader, LONG fileSize, const DWORD* fat, LONG fatSize, BYTE* output,
                                  DWORD* size, const COle2DirRecord& stream, const COle2DirRecord& root)
{
    if (!reader || !fat || !output || !size || fileSize <= 0 || fatSize <= 0 || stream.size > kSmallLimit)
        return FALSE;
    BYTE header[kSector];
    if (reader->ReadAt(header, 0, kSector) != kSector)
        return FALSE;
    ULONGLONG fatEntries = (ULONGLONG)ReadLe32(header + 0x2C) * 128;
    if (fatEntries == 0 || fatEntries > 0xFFFFFFFFull || fatEntries / 128 * kSector > (ULONGLONG)fileSize)
        return FALSE;
    MiniStreamCopy copy{reader, (ULONGLONG)fileSize, header, fat, (DWORD)fatSize / 4, (DWORD)fatEntries};
    if (!copy.Copy(root.startSector, root.size, stream.startSector, stream.size, output))
        return FALSE;
    *size = stream.size;
    return TRUE;
}

BOOL COle2Reader::CopyStreamDataChecked(CEntryReader* reader, LONG fileSize, const BYTE* header, const DWORD* fat,
                                        LONG fatSize, BYTE* output, COle2DirRecord record)
{
    if (!reader || !fat || !header || !output || fatSize <= 0 || fileSize <= 0)
        return FALSE;
    DWORD nFat = ReadLe32(header + 0x2C);
    if (nFat == 0 || nFat >= 110 || (LONG)(nFat * kSector) > fatSize)
        return FALSE;
    const DWORD entries = nFat * 128;
    std::vector<BYTE> map(entries, 0xFF);
    if (!CheckFatEntries(fat, entries, entries, map.data()))
        return FALSE;
    const DWORD size = record.size;
    if (size < kSmallLimit) {
        BYTE* loaded = nullptr;
        DWORD loadedSize = 0;
        int kind = 0;
        if (LoadNamedStream(reader, record.name, record.nameLength, &loaded, &loadedSize, &kind))
            memcpy(output, loaded, std::min(size, loadedSize));
        free(loaded);
        return TRUE;
    }
    std::vector<bool> seen(entries, false);
    ULONGLONG copied = 0;
    for (DWORD s = record.startSector; s < entries && !seen[s] && copied < size; s = fat[s]) {
        seen[s] = true;
        size_t got = reader->ReadAt(output + copied, ((ULONGLONG)s + 1) * kSector, kSector);
        if (got == 0)
            break;
        copied += got;
    }
    return TRUE;
}

BOOL COle2Reader::LoadNamedStream(CEntryReader* reader, const char* name, int nameBytes, BYTE** buffer, DWORD* size,
                                  int* kind)
{
    if (!reader || !name || !buffer || !size || *buffer || nameBytes < 0)
        return FALSE;
    BYTE header[kSector];
    if (reader->ReadAt(header, 0, kSector) != kSector || memcmp(header, OLE2_SIGNATURE, 8) != 0)
        return FALSE;
    const ULONGLONG fileSize = reader->GetSize();
    BYTE sector[kSector];
    COle2DirRecord record;
    if (!ReadWholeSector(reader, ReadLe32(header + 0x30), sector) || ReadLe16(sector + 64) > 64)
        return FALSE;
    NarrowOle2Entry(sector, record, 0);
    if (strcmp(record.name, "Root Entry") != 0)
        return FALSE;
    if (kind)
        *kind = 10;

    const DWORD nFat = ReadLe32(header + 0x2C);
    if (nFat >= 110 || (ULONGLONG)nFat * kSector > fileSize)
        return FALSE;
    const DWORD entries = nFat * 128;
    std::vector<DWORD> fat(entries);
    for (DWORD i = 0; i < nFat; ++i) {
        if (!ReadWholeSector(reader, ReadLe32(header + 0x4C + 4 * i), sector))
            return FALSE;
        for (int j = 0; j < 128; ++j)
            fat[i * 128 + j] = ReadLe32(sector + 4 * j);
    }

    // The directory in chain order.
    std::vector<BYTE> directory;
    std::vector<bool> seen(entries, false);
    DWORD s = ReadLe32(header + 0x30);
    while (s != OLE2_END_OF_CHAIN) {
        if (s >= entries || seen[s])
            return FALSE;
        seen[s] = true;
        size_t at = directory.size();
        directory.resize(at + kSector);
        if (!ReadWholeSector(reader, s, directory.data() + at))
            return FALSE;
        s = fat[s];
    }
    if (directory.empty())
        return FALSE;
    if (strncmp(name, "Root Entry", 10) == 0) {
        BYTE* out = (BYTE*)malloc(directory.size());
        if (!out)
            return FALSE;
        memcpy(out, directory.data(), directory.size());
        *buffer = out;
        *size = (DWORD)directory.size();
        return TRUE;
    }

    bool haveRoot = false, haveStream = false;
    COle2DirRecord root{}, stream{};
    for (size_t at = 0; at + 128 <= directory.size(); at += 128) {
        const BYTE* e = directory.data() + at;
        WORD length = ReadLe16(e + 64);
        if (length == 0 || length > 64)
            break;
        NarrowOle2Entry(e, record, (DWORD)(at / 128));
        if (strncmp(record.name, "Root Entry", 10) == 0) {
            root = record;
            haveRoot = true;
        }
        if (!haveStream && strncmp(record.name, name, (size_t)nameBytes) == 0) {
            stream = record;
            haveStream = true;
        }
        if (kind) {
            if (strcmp(record.name, "WordDocument") == 0)
                *kind = 11;
            else if (strcmp(record.name, "Workbook") == 0 || strcmp(record.name, "Book") == 0)
                *kind = 13;
            else if (strcmp(record.name, "PowerPoint Document") == 0)
                *kind = 12;
        }
    }
    if (!haveStream || !haveRoot || stream.size == 0 || stream.size >= kRootLimit || stream.size > fileSize)
        return FALSE;
    BYTE* out = (BYTE*)calloc((size_t)stream.size + kSector, 1);
    if (!out)
        return FALSE;
    if (stream.size < kSmallLimit) {
        MiniStreamCopy copy{reader, fileSize, header, fat.data(), entries, entries};
        if (!copy.Copy(root.startSector, root.size, stream.startSector, stream.size, out)) {
            free(out);
            return FALSE;
        }
    } else {
        std::fill(seen.begin(), seen.end(), false);
        DWORD copied = 0;
        for (DWORD t = stream.startSector, links = 0; t != OLE2_END_OF_CHAIN && t < entries && !seen[t] &&
                                                      copied < stream.size && links < entries;
             ++links) {
            seen[t] = true;
            if (!ReadWholeSector(reader, t, out + copied)) {
                free(out);
                return FALSE;
            }
            copied += kSector;
            t = fat[t];
        }
    }
    *buffer = out;
    *size = stream.size;
    return TRUE;
}
