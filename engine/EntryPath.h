// Entry paths: the folder path cache of the engine and the path cursor.
// The climbs themselves (CRecoveryEngine::GetEntryPath and its FAT and NTFS
// forms, the folder lookups, the live paths) are engine operations in
// EntryPath.cpp.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <utility>
#include <vector>

// The last folder paths looked up, keyed by the parent location (FAT and
// UNIX family) or the parent MFT record number (NTFS) of the records they
// hold. The entry used last has age CAPACITY; every other use ages the rest
// by one, and an entry whose age reaches 0 is free again.
class CFolderPathCache {
public:
    static const int CAPACITY = 50;
    struct Item {
        LONG m_age = 0;
        ULONGLONG m_key = 0;
        CString m_path;
    };

    void Clear();
    // The first used entry with this key; -1 when none.
    int Find(ULONGLONG key) const;
    // The first entry of age 1 or less (free or oldest); -1 when none.
    int FindSlot() const;
    void Touch(int index);
    const Item& GetItem(int index) const { return m_items[index]; }
    // Stores path under key in the slot FindSlot gives, and touches it.
    void Store(ULONGLONG key, const CString& path);

private:
    Item m_items[CAPACITY];
};

// Cuts the next component of a '\'-separated path at cursor (double-byte
// aware) into out; the cursor moves past the '\', or becomes null after the
// last component. FALSE when the cursor is null or at an empty text.
BOOL NextPathComponent(const char*& cursor, CString& out);

// The components of a '\'-separated path whose first byte is the FAT
// deletion mark 0xE5, as (offset, length) pairs. The mark takes the next
// byte as its pair unless a separator or the end follows, so a first
// character that was double-byte keeps its trail byte.
std::vector<std::pair<size_t, size_t>> MarkedPathComponents(const char* path);
