// The reader's own sorted block index, kept in the document: partition 1
// from the block B-tree walk, partition 2 from free pages and loaded results.
#pragma once

#include "mail/stores/PstFile.h"

// 24 bytes, little-endian, as the results file stores them.
struct PstIndexEntry {
    ULONGLONG blockId;
    ULONGLONG offset;
    WORD size;
    WORD refCount;
    DWORD reserved;
};
static_assert(sizeof(PstIndexEntry) == 24);

void PstAddIndexEntry(PstFile* file, const PstIndexEntry& entry, int scanned);
void PstSortIndex(PstFile* file);
// occurrence -1: any entry of the id; k >= 0: the k-th one, counted from the
// partition searched first.
PstIndexEntry* PstFindIndexEntry(PstFile* file, ULONGLONG id, int occurrence);
// -1 page unreadable or not the announced one, 2 leaf, 3 branch done, 4 the
// leaf depth was found here (walk the child again).
int PstWalkBlockTree(PstFile* file, ULONGLONG pageOffset, int depth, LONGLONG startKey, ULONGLONG endKey,
                     CCancelPump* pump);

// Entry layout helpers shared by the B-tree walks.
ULONGLONG PstReadId(const PstFile* file, const BYTE* p);
// The end of the entry area of a B-tree page (496 or 488 bytes).
int PstPageEntryArea(const PstFile* file);
// true when the page has not been walked yet (and marks it walked).
bool PstMarkPageVisited(PstFile* file, ULONGLONG offset);
void PstForgetPageVisited(PstFile* file, ULONGLONG offset);
