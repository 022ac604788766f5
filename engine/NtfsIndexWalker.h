// Index entries of a folder's $I30 B-tree and the positions of the recursive
// walker: a path of entry numbers, one per level, the top level in the
// lowest bits (entry numbers up to 118).
#pragma once

#include "platform/win32/Win32Types.h"

// Index entry fields.
enum : DWORD {
    NTFS_INDEX_ENTRY_SUBNODE = 1,
    NTFS_INDEX_ENTRY_LAST = 2,
};
// A level whose walk has ended.
const ULONGLONG NTFS_INDEX_TOP_POSITION = 14;
const ULONGLONG NTFS_INDEX_BAD_POSITION = ~0ull;

// Pushes entry number e below the deeper path; FALSE (position becomes
// NTFS_INDEX_BAD_POSITION) for e of 119 or more or a path that no longer fits.
BOOL PushIndexPosition(ULONGLONG& position, DWORD e);
// Takes the top level's entry number off; -1 for an undecodable group.
int PopIndexPosition(ULONGLONG& position);
inline bool IsTopIndexPosition(ULONGLONG position) { return position == NTFS_INDEX_TOP_POSITION; }
inline ULONGLONG GetTopIndexPosition() { return NTFS_INDEX_TOP_POSITION; }

bool HasIndexSubnode(const BYTE* entry);
bool IsNotLastIndexEntry(const BYTE* entry);
// Copies the entry (its length bytes) into output of capacity bytes; FALSE when it does not fit.
BOOL CopyIndexEntry(BYTE* output, DWORD capacity, const BYTE* entry);
// The MFT record an entry points to (low 48 bits of its file reference).
ULONGLONG GetIndexEntryRecord(const BYTE* entry);
