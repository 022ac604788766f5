/*
 * Builds and searches the list that leads from a block id to the block's place in the store.
 * PstWalkBlockTree reads the B-tree pages and adds their leaf entries through PstAddIndexEntry,
 * which also takes entries flagged as scanned. PstFindIndexEntry sorts when the count has changed
 * and then searches the two groups one after the other. Only treeEntryCount separates the groups,
 * so the tree entries have to be added before the first scanned one.
 */
#include "mail/stores/PstIndex.h"

#include "core/CheckedAlloc.h"
#include "mail/stores/PstBlocks.h"

#include <algorithm>
#include <cstring>

namespace {

ULONGLONG EntryId(const BYTE* p)
{
    ULONGLONG id;
    memcpy(&id, p, 8);
    return id;
}

// The first position of [begin, end) whose id is not below id.
int LowerBound(const CMailEntryArray* index, int begin, int end, ULONGLONG id)
{
    while (begin < end) {
        int m = begin + (end - begin) / 2;
        if (EntryId(index->GetAt(m)) < id)
            begin = m + 1;
        else
            end = m;
    }
    return begin;
}

int CountEqual(const CMailEntryArray* index, int from, int end, ULONGLONG id)
{
    int n = 0;
    while (from + n < end && EntryId(index->GetAt(from + n)) == id)
        ++n;
    return n;
}

void ReadIndexEntry(const PstFile* file, const BYTE* p, PstIndexEntry& e)
{
    memset(&e, 0, sizeof e);
    if (PstIsUnicode(file)) {
        memcpy(&e.blockId, p, 8);
        memcpy(&e.offset, p + 8, 8);
        memcpy(&e.size, p + 16, 2);
        memcpy(&e.refCount, p + 18, 2);
    } else {
        DWORD id, offset;
        memcpy(&id, p, 4);
        memcpy(&offset, p + 4, 4);
        e.blockId = id;
        // The offset is sign-extended, unlike the id: 0x80000000 becomes 0xFFFFFFFF80000000.
        e.offset = (ULONGLONG)(LONGLONG)(int32_t)offset;
        memcpy(&e.size, p + 8, 2);
        memcpy(&e.refCount, p + 10, 2);
    }
}

struct BranchEntry {
    ULONGLONG key;
    ULONGLONG blockId;
    ULONGLONG offset;
};

BranchEntry ReadBranchEntry(const PstFile* file, const BYTE* p)
{
    BranchEntry b;
    if (PstIsUnicode(file)) {
        memcpy(&b.key, p, 8);
        memcpy(&b.blockId, p + 8, 8);
        memcpy(&b.offset, p + 16, 8);
    } else {
        int32_t v[3];
        memcpy(v, p, 12);
        // A key with its top bit set becomes a huge unsigned value, so it fails the endKey test of
        // the walk for any 31-bit limit.
        b.key = (ULONGLONG)(LONGLONG)v[0];
        b.blockId = (ULONGLONG)(LONGLONG)v[1];
        b.offset = (ULONGLONG)(LONGLONG)v[2];
    }
    return b;
}

} // namespace

ULONGLONG PstReadId(const PstFile* file, const BYTE* p)
{
    if (PstIsUnicode(file))
        return EntryId(p);
    DWORD v;
    memcpy(&v, p, 4);
    return v;
}

int PstPageEntryArea(const PstFile* file)
{
    // Room for 20 whole entries of 24 bytes, or for 41 of 12 bytes.
    return PstIsUnicode(file) ? 488 : 496;
}

bool PstMarkPageVisited(PstFile* file, ULONGLONG offset)
{
    auto& v = file->visitedPages;
    auto at = std::lower_bound(v.begin(), v.end(), offset);
    if (at != v.end() && *at == offset)
        return false;
    v.insert(at, offset);
    return true;
}

void PstForgetPageVisited(PstFile* file, ULONGLONG offset)
{
    auto& v = file->visitedPages;
    auto at = std::lower_bound(v.begin(), v.end(), offset);
    if (at != v.end() && *at == offset)
        v.erase(at);
}

void PstAddIndexEntry(PstFile* file, const PstIndexEntry& entry, int scanned)
{
    if (!file->index)
        return;
    PstIndexEntry copy = entry;
    copy.reserved = 0;
    file->index->Add(reinterpret_cast<const BYTE*>(&copy));
    if (!scanned)
        ++file->treeEntryCount;
}

void PstSortIndex(PstFile* file)
{
    CMailEntryArray* index = file->index;
    if (!index || (ULONGLONG)index->GetCount() == file->sortedTotal)
        return;
    // Without a flat copy sortedTotal stays as it was, so the next lookup tries again.
    if (!index->Flatten())
        return;
    const int total = index->GetCount();
    file->sortedTotal = (ULONGLONG)total;
    PstIndexEntry* flat = reinterpret_cast<PstIndexEntry*>(index->GetFlatCopy());
    const int first = (int)std::min<ULONGLONG>(file->treeEntryCount, (ULONGLONG)total);
    auto byId = [](const PstIndexEntry& a, const PstIndexEntry& b) { return a.blockId < b.blockId; };
    // Stable, so equal ids within a group keep the order in which they were added and occurrence
    // numbers keep their meaning.
    std::stable_sort(flat, flat + first, byId);
    std::stable_sort(flat + first, flat + total, byId);
    // Elements are overwritten in place, so a pointer from an earlier lookup may now show another
    // entry.
    for (int i = 0; i < total; ++i)
        memcpy(index->GetElement(i), &flat[i], sizeof(PstIndexEntry));
    index->FreeFlatCopy();
}

PstIndexEntry* PstFindIndexEntry(PstFile* file, ULONGLONG id, int occurrence)
{
    if (id == 0 || !file->index)
        return nullptr;
    PstSortIndex(file);
    CMailEntryArray* index = file->index;
    const int total = index->GetCount();
    if (total == 0)
        return nullptr;
    // The lowest bit does not count: 0x24 and 0x25 ask for the same entry.
    id &= ~1ull;
    const int split = (int)std::min<ULONGLONG>(file->treeEntryCount, (ULONGLONG)total);
    struct Range {
        int begin, end;
    } parts[2] = {{0, split}, {split, total}};
    if (file->preferScanned)
        std::swap(parts[0], parts[1]);
    // Occurrences run on from the first group into the second: with 1 match in the tree group and
    // 3 scanned ones, occurrence 2 becomes k = 1 and picks the second scanned match.
    int k = occurrence < 0 ? 0 : occurrence;
    for (const Range& r : parts) {
        int at = LowerBound(index, r.begin, r.end, id);
        int n = CountEqual(index, at, r.end, id);
        if (k < n)
            return static_cast<PstIndexEntry*>(index->GetElement(at + k));
        k -= n;
    }
    return nullptr;
}

// Returns 2 when a leaf page is done, even if an id out of order cut it short, 3 for a branch page
// that is done or a page already walked, -1 for a page that is too deep, unreadable or begins with
// the wrong key, and 4 when this level proved to be the leaf level. A negative startKey skips the
// key check; endKey is exclusive.
int PstWalkBlockTree(PstFile* file, ULONGLONG pageOffset, int depth, LONGLONG startKey, ULONGLONG endKey,
                     CCancelPump* pump)
{
    PstPump(pump);
    if (depth > kPstMaxTreeDepth)
        return -1;
    BYTE* page = nullptr;
    PstResourceHolder holder;
    size_t got = PstReadBlock(file, pageOffset, kPstPageSize, &page);
    holder.SetBuffer(page);
    if (got < (size_t)kPstPageSize)
        return -1;
    const int width = PstIsUnicode(file) ? 24 : 12;
    const int area = PstPageEntryArea(file);
    if (depth == file->blockLeafDepth) {
        ULONGLONG previous = startKey < 0 ? 0 : (ULONGLONG)startKey;
        for (int at = 0; at + width <= area; at += width) {
            PstIndexEntry e;
            ReadIndexEntry(file, page + at, e);
            if (e.blockId == 0 || e.blockId >= endKey)
                break;
            if (at == 0) {
                if (startKey >= 0 && (ULONGLONG)startKey != e.blockId)
                    return -1;
                if (!PstMarkPageVisited(file, pageOffset))
                    return 3;
                file->blockLeafSeen = 1;
            }
            if ((at > 0 || startKey >= 0) && e.blockId < previous)
                return 2;
            previous = e.blockId;
            PstAddIndexEntry(file, e, 0);
        }
        return 2;
    }
    BranchEntry entry = ReadBranchEntry(file, page);
    if (startKey >= 0 && entry.key != (ULONGLONG)startKey)
        return -1;
    // Marked before the children are walked, so a link back to this page ends there and does not
    // recurse.
    if (!PstMarkPageVisited(file, pageOffset))
        return 3;
    PstSetProgressPos(file->blockEntriesVisited / 100);
    PstPump(pump);
    for (int at = 0; at + width <= area; at += width) {
        entry = ReadBranchEntry(file, page + at);
        if (entry.key == 0 || entry.key >= endKey)
            break;
        ++file->blockEntriesVisited;
        ULONGLONG childEnd = endKey;
        // The next key limits this child: with keys 0x10 and 0x40 and endKey 0x100, the children
        // cover 0x10 to 0x3F and 0x40 to 0xFF.
        if (at + 2 * width <= area) {
            ULONGLONG following = ReadBranchEntry(file, page + at + width).key;
            if (following > entry.key)
                childEnd = following;
        }
        int result = PstWalkBlockTree(file, entry.offset, depth + 1, (LONGLONG)entry.key, childEnd, pump);
        // Until the leaf level is known, a leaf page is read as a branch page and its entries lead
        // to no matching child. That failure makes the current depth the leaf level. The page has
        // to be forgotten, or the second pass would count it as already walked.
        if (result == -1 && !file->blockLeafSeen) {
            file->blockLeafDepth = (BYTE)depth;
            PstForgetPageVisited(file, pageOffset);
            return 4;
        }
        // The child is now known to be a leaf, so the same page is read again and its entries are
        // added this time.
        if (result == 4)
            PstWalkBlockTree(file, entry.offset, depth + 1, (LONGLONG)entry.key, childEnd, pump);
    }
    return 3;
}
