/*
 * Parses OLE2 compound files with 512-byte sectors, to extract one stream or the raw directory, or
 * to judge whether a run of clusters holds a whole document. Both paths go from the header to the
 * FAT sectors it lists, then to the directory chain, and only then to other content. Extraction
 * cuts a broken FAT chain short, while verification rejects the document at the first bad link.
 * The last two methods work on a record array held by the object: one threads the directory tree
 * and writes depths, the other sums unused bytes by depth.
 */
#include "office/Ole2Reader.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

const BYTE OLE2_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};


// The caller must supply 24 readable bytes, not just the 8 of the signature.
bool HasOle2Header(const BYTE* first24)
{
    if (memcmp(first24, OLE2_SIGNATURE, 8) != 0)
        return false;
    for (int i = 8; i < 24; ++i)
        if (first24[i])
            return false;
    return true;
}

// The length at offset 64 counts bytes including the terminator: "Root Entry" gives 22, and
// dropping the zero bytes leaves 10 characters. It is stored as read, so callers can still refuse
// a value above 64 although the loop stops there.
void NarrowOle2Entry(const BYTE* entry, COle2DirRecord& out, DWORD index)
{
    // Clearing leaves depth at 0 until ThreadDirectoryTree sets it.
    memset(&out, 0, sizeof out);
    WORD length = ReadLe16(entry + 64);
    int n = 0;
    for (int i = 0; i < length && i < 64; ++i)
        if (entry[i])
            out.name[n++] = (char)entry[i];
    out.nameLength = length;
    out.type = entry[66];
    out.left = (LONG)ReadLe32(entry + 68);
    out.right = (LONG)ReadLe32(entry + 72);
    out.child = (LONG)ReadLe32(entry + 76);
    out.startSector = ReadLe32(entry + 116);
    out.size = ReadLe32(entry + 120);
    out.index = index;
}

namespace {

// Both sizes are fixed: ReadStreamByName refuses files with another sector size, and the header's
// mini sector size is not consulted.
const int kSector = 512;
const int kMini = 64;

// The kind a directory entry's raw name gives, 0 for none.
int KindOfRawName(const BYTE* entry)
{
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"WordDocument", OLE2_KIND_WORD},
                 {"Workbook", OLE2_KIND_EXCEL},
                 {"Book", OLE2_KIND_EXCEL},
                 {"PowerPoint Document", OLE2_KIND_POWERPOINT},
                 {"\005HwpSummaryInformation", OLE2_KIND_HWP}};
    for (const auto& k : kinds) {
        size_t n = strlen(k.name);
        bool same = true;
        // A character matches only when its high byte is zero. The terminator test after the loop
        // keeps "Book" from matching a longer name such as "Bookmark".
        for (size_t i = 0; i < n && same; ++i)
            same = entry[2 * i] == (BYTE)k.name[i] && entry[2 * i + 1] == 0;
        // The next byte (the low byte of the terminator) is zero.
        if (same && entry[2 * n] == 0)
            return k.kind;
    }
    return 0;
}

// The chains of one compound file read through an entry reader; every walk
// is bounded by the FAT's size and a visited set.
struct FileTables {
    CEntryReader* reader = nullptr;
    ULONGLONG fileSize = 0;
    // Highest byte offset ReadSector accepts, derived from the table counts, so a wild sector
    // number fails before any read.
    ULONGLONG limit = 0;
    // Entry s holds the number of the sector that follows s; each FAT sector supplies 128 entries,
    // in list order.
    std::vector<DWORD> fat;

    // Sector 0 follows the 512-byte header, so sector 3 lies at 2048. The sum is done in 64 bits,
    // otherwise 0xFFFFFFFF would wrap round to the header. A short read is filled with zeros;
    // mustRead refuses a read of no bytes, which matters for tables, where zeros would pass for
    // links to sector 0.
    bool ReadSector(DWORD n, BYTE* out, bool mustRead)
    {
        ULONGLONG offset = ((ULONGLONG)n + 1) * kSector;
        if (offset > limit)
            return false;
        size_t got = reader->ReadAt(out, offset, kSector);
        if (got < (size_t)kSector)
            memset(out + got, 0, kSector - got);
        return !mustRead || got > 0;
    }

    // The chain from start through the FAT, at most budget sectors.
    std::vector<DWORD> Chain(DWORD start, size_t budget) const
    {
        std::vector<DWORD> chain;
        std::vector<bool> seen(fat.size(), false);
        DWORD s = start;
        // Each of these conditions simply ends the list, so a damaged chain yields the part before
        // the damage and no error.
        while (!IsOle2ChainEnd(s) && s < fat.size() && !seen[s] && chain.size() < budget) {
            seen[s] = true;
            chain.push_back(s);
            s = fat[s];
        }
        return chain;
    }
};
}

// On TRUE the caller owns *buffer; on FALSE buffer and size are untouched, though kind may already
// be written. Names are compared as raw bytes, so including the two terminator bytes in nameBytes
// makes the match exact, and leaving them out matches a prefix.
BOOL COle2Reader::ReadStreamByName(CEntryReader* reader, const void* name, int nameBytes, BYTE** buffer, DWORD* size,
                                   int* kind, int wholeDirectory)
{
    if (!reader || !buffer || !size || !name || nameBytes < 0 || nameBytes > 64)
        return FALSE;
    BYTE header[kSector];
    if (reader->ReadAt(header, 0, kSector) != (size_t)kSector || !HasOle2Header(header))
        return FALSE;
    // The sector size is stored as a power of two: 9 means 512, which all offsets below rely on.
    if (ReadLe16(header + 0x1E) != 9)
        return FALSE;
    FileTables t;
    t.reader = reader;
    t.fileSize = reader->GetSize();
    DWORD nFat = ReadLe32(header + 0x2C);
    DWORD nDif = ReadLe32(header + 0x48);
    // The header lists 109 FAT sectors and each DIFAT sector 127 more, so one DIFAT sector allows
    // at most 236. Capping nDif also bounds the memory taken by the tables.
    if (nDif > 512 || (ULONGLONG)nFat > (ULONGLONG)nDif * 127 + 109)
        return FALSE;
    ULONGLONG tableSectors = (ULONGLONG)nFat + nDif;
    // Every FAT and DIFAT sector is a sector of the file.
    if (tableSectors * kSector > t.fileSize)
        return FALSE;
    // One FAT sector maps 128 sectors of 512 bytes, that is 65536 bytes. With one FAT sector and
    // no DIFAT the limit is 66048. DIFAT sectors are counted as well, which makes the bound
    // generous.
    t.limit = tableSectors * 65536 + kSector;
    std::vector<DWORD> fatSectors;
    for (DWORD i = 0; i < nFat && i < 109; ++i)
        fatSectors.push_back(ReadLe32(header + 0x4C + 4 * i));
    DWORD next = ReadLe32(header + 0x44);
    BYTE sector[kSector];
    // Counting up to nDif ends the loop even if the DIFAT links form a cycle.
    for (DWORD d = 0; d < nDif && fatSectors.size() < tableSectors && !IsOle2ChainEnd(next); ++d) {
        if (!t.ReadSector(next, sector, true))
            return FALSE;
        for (int i = 0; i < 127; ++i) {
            DWORD s = ReadLe32(sector + 4 * i);
            if (IsOle2ChainEnd(s))
                break;
            fatSectors.push_back(s);
        }
        next = ReadLe32(sector + 508);
    }
    // Slots that no FAT sector fills stay 0 and read as links to sector 0; the visited set in
    // Chain stops those from looping.
    t.fat.assign((size_t)tableSectors * 128, 0);
    for (size_t i = 0; i < fatSectors.size() && i < tableSectors; ++i) {
        if (!t.ReadSector(fatSectors[i], sector, true))
            return FALSE;
        for (int j = 0; j < 128; ++j)
            t.fat[i * 128 + j] = ReadLe32(sector + 4 * j);
    }

    // The directory: its sectors in chain order.
    size_t budget = (size_t)tableSectors * 128;
    std::vector<DWORD> dirChain = t.Chain(ReadLe32(header + 0x30), budget);
    // A sector past the file's end holds no directory: the chain ends there.
    for (size_t k = 0; k < dirChain.size(); ++k)
        if (((ULONGLONG)dirChain[k] + 1) * kSector >= t.fileSize) {
            dirChain.resize(k);
            break;
        }
    std::vector<BYTE> directory(dirChain.size() * kSector);
    bool found = false, haveRoot = false;
    DWORD foundStart = 0, foundSize = 0, rootStart = 0, rootSize = 0;
    for (size_t k = 0; k < dirChain.size(); ++k) {
        BYTE* at = directory.data() + k * kSector;
        // A directory sector cut off by the end of the file is accepted with a zero tail.
        if (!t.ReadSector(dirChain[k], at, false))
            return FALSE;
        for (int e = 0; e < 4; ++e) {
            const BYTE* entry = at + 128 * e;
            // The scan does not stop at a match, so the last kind name met wins.
            if (int k2 = KindOfRawName(entry); k2 && kind)
                *kind = k2;
            // The root entry's start and size describe the mini stream, which holds the small
            // streams read further down.
            if (!haveRoot && k == 0 && e == 0 && entry[66] == 5) {
                haveRoot = true;
                rootStart = ReadLe32(entry + 116);
                rootSize = ReadLe32(entry + 120);
            }
            if (!found && memcmp(entry, name, (size_t)nameBytes) == 0) {
                found = true;
                foundStart = ReadLe32(entry + 116);
                foundSize = ReadLe32(entry + 120);
            }
        }
    }
    // This applies to the whole directory too, so ReadDirectoryStream fails when no entry name
    // starts with "Root Entry".
    if (!found)
        return FALSE;
    if (wholeDirectory) {
        BYTE* out = (BYTE*)malloc(directory.size() ? directory.size() : 1);
        if (!out)
            return FALSE;
        if (!directory.empty())
            memcpy(out, directory.data(), directory.size());
        *buffer = out;
        *size = (DWORD)directory.size();
        return TRUE;
    }
    // The size comes from the file, so it is bounded before it decides an allocation.
    if (foundSize >= 0x40000000 || foundSize > t.fileSize)
        return FALSE;
    if (foundSize >= 4096) {
        if (foundSize > t.limit)
            return FALSE;
        std::vector<DWORD> chain = t.Chain(foundStart, ((size_t)foundSize + kSector - 1) / kSector);
        // Whole sectors are written, so the buffer needs room past the size: 5000 bytes take 10
        // sectors, 5120 bytes, in a buffer of 6024. Where the chain ends early the zeros from
        // calloc remain.
        BYTE* out = (BYTE*)calloc((size_t)foundSize + 1024, 1);
        if (!out)
            return FALSE;
        for (size_t k = 0; k < chain.size(); ++k)
            if (!t.ReadSector(chain[k], out + k * kSector, false)) {
                free(out);
                return FALSE;
            }
        *buffer = out;
        *size = foundSize;
        return TRUE;
    }
    // A small stream: mini sectors of the root's chain, linked by the MiniFAT.
    if (!haveRoot)
        return FALSE;
    std::vector<DWORD> root = t.Chain(rootStart, ((size_t)rootSize + kSector - 1) / kSector);
    std::vector<DWORD> miniFatChain = t.Chain(ReadLe32(header + 0x3C), budget);
    std::vector<DWORD> miniFat(miniFatChain.size() * 128);
    for (size_t k = 0; k < miniFatChain.size(); ++k) {
        if (!t.ReadSector(miniFatChain[k], sector, true))
            return FALSE;
        for (int j = 0; j < 128; ++j)
            miniFat[k * 128 + j] = ReadLe32(sector + 4 * j);
    }
    // Copies are full 64-byte pieces: a size of 100 writes 128 bytes, which the spare 128 absorb.
    BYTE* out = (BYTE*)calloc((size_t)foundSize + 128, 1);
    if (!out)
        return FALSE;
    std::vector<bool> seen(miniFat.size(), false);
    DWORD m = foundStart;
    for (DWORD done = 0; done < foundSize; done += kMini) {
        // Mini sector 10 starts at byte 640 of the mini stream, so it is read from root[1] at
        // offset 128.
        ULONGLONG at = (ULONGLONG)m * kMini;
        // Unlike in Chain, a bad or repeated link fails the call while bytes are still missing.
        // The link after the last piece is not tested, because the byte count ends the loop.
        if (m >= miniFat.size() || seen[m] || at / kSector >= root.size() ||
            !t.ReadSector(root[(size_t)(at / kSector)], sector, false)) {
            free(out);
            return FALSE;
        }
        seen[m] = true;
        memcpy(out + done, sector + at % kSector, kMini);
        m = miniFat[m];
    }
    *buffer = out;
    *size = foundSize;
    return TRUE;
}

BOOL COle2Reader::ReadDirectoryStream(CEntryReader* reader, BYTE** buffer, DWORD* size)
{
    static const char16_t rootName[] = u"Root Entry";
    int kind = 0;
    // 20 bytes are the ten characters without their terminator. The kind is collected but dropped.
    return ReadStreamByName(reader, rootName, 20, buffer, size, &kind, 1);
}

BOOL COle2Reader::IsPlausibleFatSector(DWORD nFat, DWORD bytesPerSector, const BYTE* sectorData, int byteCount)
{
    // With 2 FAT sectors of 512 bytes the limit is 256, so a link to sector 256 is refused.
    ULONGLONG limit = (ULONGLONG)nFat * (bytesPerSector / 4);
    DWORD previous = OLE2_FREE_SECTOR;
    bool havePrevious = false;
    for (int i = 0; i + 4 <= byteCount; i += 4) {
        DWORD v = ReadLe32(sectorData + i);
        // Marks do not reset previous, so 5, end of chain, 5 is refused just like 5, 5. A sector
        // of marks alone passes, and one of zeros alone fails at its second entry.
        if (IsOle2ChainEnd(v) || v == OLE2_DIFAT_SECTOR)
            continue;
        if (v >= limit || (havePrevious && v == previous))
            return FALSE;
        previous = v;
        havePrevious = true;
    }
    return TRUE;
}

namespace {
// A compound-file sector of a found run, read as 512 bytes at (n + 1) × 512.
bool ReadFoundSector(CEntryReader& reader, ULONGLONG n, BYTE* out)
{
    return reader.ReadAt(out, (n + 1) * kSector, kSector) > 0;
}

// The chain from start; false on a link outside the FAT, a zero directory
// link, a repeat, or more links than the FAT holds.
bool FoundChain(const std::vector<DWORD>& fat, DWORD start, bool directory, std::vector<DWORD>& chain)
{
    chain.clear();
    std::vector<bool> seen(fat.size(), false);
    DWORD s = start;
    while (s != OLE2_END_OF_CHAIN) {
        // Sector 0 may start a directory chain but not follow in one. A free mark also fails here,
        // being past the FAT; only the end-of-chain mark finishes the loop. A start equal to that
        // mark gives an empty chain and success, as for a document without a MiniFAT.
        if (s >= fat.size() || (directory && s == 0 && !chain.empty()) || seen[s] || chain.size() >= fat.size())
            return false;
        seen[s] = true;
        chain.push_back(s);
        s = fat[s];
    }
    return true;
}
}

BOOL COle2Reader::VerifyFoundDocument(CCorvessaDoc* document, const CFileRecord* record, DWORD clusterCount,
                                      const DWORD* clusterList)
{
    if (!document || !record || !clusterCount || !clusterList || !document->m_volume)
        return FALSE;
    CDiskVolume* volume = document->m_volume;
    CEntryReader reader(volume);
    if (!reader.OpenClusterList(record, clusterCount, clusterList, FALSE))
        return FALSE;
    BOOL result = FALSE;
    BYTE header[kSector], sector[kSector];
    // Every check leaves through break, so the reader is closed on a single path and result stays
    // FALSE.
    do {
        if (reader.ReadAt(header, 0, kSector) < 24 || !HasOle2Header(header))
            break;
        DWORD nFat = ReadLe32(header + 0x2C);
        ULONGLONG clusterBytes = (ULONGLONG)volume->m_clusterSize;
        // The FAT's sectors lie within the run.
        if (nFat == 0 || (ULONGLONG)nFat * kSector > (ULONGLONG)clusterCount * clusterBytes)
            break;
        // The table takes as many bytes as the FAT sectors themselves, so the check above also
        // keeps this allocation within the size of the run.
        std::vector<DWORD> fat((size_t)nFat * 128, 0);
        bool ok = true;
        DWORD loaded = 0;
        // Places a FAT sector at the next free slot. It overwrites the shared sector buffer, and
        // loaded grows only on success, so both loops must test ok and loaded before calling it
        // again.
        auto loadFat = [&](DWORD s) {
            ok = ReadFoundSector(reader, s, sector) && IsPlausibleFatSector(nFat, kSector, sector, kSector);
            for (int j = 0; ok && j < 128; ++j)
                fat[(size_t)loaded * 128 + j] = ReadLe32(sector + 4 * j);
            loaded += ok ? 1 : 0;
        };
        for (DWORD i = 0; i < nFat && i < 109 && ok; ++i)
            loadFat(ReadLe32(header + 0x4C + 4 * i));
        // FAT sectors past the header's 109 are listed by the DIFAT chain,
        // each DIFAT sector read once.
        std::vector<DWORD> difatSeen;
        BYTE difat[kSector];
        for (DWORD d = ReadLe32(header + 0x44); ok && loaded < nFat && !IsOle2ChainEnd(d);) {
            // A repeated sector, or more sectors than the header's DIFAT count, fails the
            // document.
            if (std::find(difatSeen.begin(), difatSeen.end(), d) != difatSeen.end() ||
                difatSeen.size() >= ReadLe32(header + 0x48) || !ReadFoundSector(reader, d, difat)) {
                ok = false;
                break;
            }
            difatSeen.push_back(d);
            for (int e = 0; e < 127 && ok && loaded < nFat; ++e) {
                DWORD f = ReadLe32(difat + 4 * e);
                if (IsOle2ChainEnd(f))
                    break;
                loadFat(f);
            }
            d = ReadLe32(difat + 508);
        }
        // A DIFAT chain that ends before all nFat sectors are loaded means an incomplete document.
        if (!ok || loaded < nFat)
            break;
        DWORD dirStart = ReadLe32(header + 0x30);
        if (dirStart >= fat.size() || !ReadFoundSector(reader, dirStart, sector))
            break;
        COle2DirRecord root;
        NarrowOle2Entry(sector, root, 0);
        // The length is tested as well, because narrowing reads at most 64 name bytes and would
        // hide an oversized value.
        if (root.nameLength > 64 || strcmp(root.name, "Root Entry") != 0)
            break;
        std::vector<DWORD> miniChain, dirChain;
        DWORD miniStart = ReadLe32(header + 0x3C);
        if (!FoundChain(fat, miniStart, false, miniChain) || !FoundChain(fat, dirStart, true, dirChain))
            break;
        // The MiniFAT sectors are read only to show that they can be reached in the run; their
        // contents are not examined.
        for (DWORD s : miniChain)
            ok = ok && ReadFoundSector(reader, s, sector);
        int kind = 0;
        std::vector<COle2DirRecord> records;
        bool ended = false;
        for (size_t k = 0; k < dirChain.size() && ok && !ended; ++k) {
            ok = ReadFoundSector(reader, dirChain[k], sector);
            for (int e = 0; e < 4 && ok && !ended; ++e) {
                COle2DirRecord r;
                NarrowOle2Entry(sector + 128 * e, r, (DWORD)records.size());
                // An entry without a valid name length ends the directory, and later sectors of
                // its chain are not read.
                if (r.nameLength == 0 || r.nameLength > 64) {
                    ended = true;
                    break;
                }
                records.push_back(r);
                if (!kind) {
                    if (!strcmp(r.name, "WordDocument"))
                        kind = OLE2_KIND_WORD;
                    else if (!strcmp(r.name, "Workbook") || !strcmp(r.name, "Book"))
                        kind = OLE2_KIND_EXCEL;
                    else if (!strcmp(r.name, "PowerPoint Document"))
                        kind = OLE2_KIND_POWERPOINT;
                }
            }
        }
        if (!ok)
            break;
        if (!kind)
            kind = OLE2_KIND_OTHER;
        ULONGLONG expected = (ULONGLONG)nFat * 65536;
        ULONGLONG recordSize = record->m_size;
        ULONGLONG run = (ULONGLONG)clusterCount * clusterBytes;
        // The FAT gives an upper size, not an exact one. With one FAT sector and 4096-byte
        // clusters, expected is 65536: a record size from 65024 to 65536 passes, and so does any
        // run of up to 17 clusters (69632 bytes), whatever the record says.
        result = (recordSize + kSector >= expected && recordSize <= expected) || expected + clusterBytes >= run;
    } while (false);
    reader.Close();
    return result;
}

BOOL COle2Reader::HasOle2Signature(CCorvessaDoc* document, const CFileRecord* record, DWORD clusterCount,
                                   const DWORD* clusterList)
{
    if (!document || !record || !clusterList || !document->m_volume)
        return FALSE;
    CEntryReader reader(document->m_volume);
    if (!reader.OpenClusterList(record, clusterCount, clusterList, FALSE))
        return FALSE;
    BYTE header[kSector] = {};
    size_t got = reader.ReadAt(header, 0, kSector);
    reader.Close();
    // A file shorter than a sector still qualifies, as only the first 24 bytes are judged.
    return got >= 24 && HasOle2Header(header);
}

// Large streams are counted one by one, small ones pooled per depth since they share sectors.
// Streams of 5000, 100 and 300 bytes at one depth give 120 for the first and 112 for the pooled
// 400, together 232. Run ThreadDirectoryTree first, or records from NarrowOle2Entry all count as
// depth 0.
DWORD COle2Reader::SumSlackBytes()
{
    if (!m_records || m_recordCount <= 0)
        return 0;
    int deepest = 0;
    for (int i = 0; i < m_recordCount; ++i)
        if (m_records[i].depth > deepest)
            deepest = m_records[i].depth;
    DWORD total = 0;
    for (int depth = 0; depth <= deepest; ++depth) {
        DWORD small = 0;
        for (int i = 0; i < m_recordCount; ++i) {
            const COle2DirRecord& r = m_records[i];
            // The root's size is that of the mini stream, whose contents are already counted
            // through the small streams.
            if (r.depth != depth || r.size == 0 || r.type == 5)
                continue;
            if (r.size >= 4096) {
                if (r.size % kSector)
                    total += kSector - r.size % kSector;
            } else {
                small += r.size;
            }
        }
        if (small)
            total += kSector - small % kSector;
    }
    return total;
}

// Siblings keep the depth of the record they hang from and children get one more. Links and depths
// are changed in place, so a FALSE return leaves the changes made up to then.
BOOL COle2Reader::ThreadDirectoryTree(COle2DirRecord* record, int depth)
{
    // Each record is visited once: a directory that links back fails.
    std::vector<bool> visited((size_t)(m_recordCount > 0 ? m_recordCount : 0), false);
    auto valid = [&](LONG n) { return n >= 0 && n < m_recordCount && m_records[n].name[0] && !visited[(size_t)n]; };
    struct Step {
        COle2DirRecord* record;
        int depth;
    };
    // The record must be an element of m_records, because its index is taken by pointer
    // subtraction below.
    if (!record || !m_records || record < m_records || record >= m_records + m_recordCount)
        return FALSE;
    // An explicit stack replaces recursion, so a long sibling chain cannot exhaust the call stack.
    // The child is pushed last and therefore handled first.
    std::vector<Step> pending{{record, depth}};
    while (!pending.empty()) {
        Step step = pending.back();
        pending.pop_back();
        COle2DirRecord* r = step.record;
        visited[(size_t)(r - m_records)] = true;
        r->depth = (WORD)step.depth;
        if (r->left != -1) {
            if (!valid(r->left))
                return FALSE;
            // The left record is queued before the link is moved further down, so the walk still
            // reaches it.
            pending.push_back({&m_records[r->left], step.depth});
        }
        if (r->right != -1) {
            if (!valid(r->right))
                return FALSE;
            pending.push_back({&m_records[r->right], step.depth});
        } else {
            m_slot = &r->right;
        }
        if (r->child != -1) {
            // Records at depth 32 may have siblings but no children.
            if (step.depth >= 32 || !valid(r->child))
                return FALSE;
            pending.push_back({&m_records[r->child], step.depth + 1});
        }
        // A left sibling is unhooked and attached at the open right slot.
        if (r->left != -1 && m_slot) {
            *m_slot = r->left;
            r->left = -1;
            m_slot = nullptr;
        }
    }
    return TRUE;
}
