// The message tree of an Outlook Express 5/6 store: the offsets of the
// messages' indexed-info objects, in tree order.
#pragma once

#include "platform/win32/Win32Types.h"

#include <unordered_set>

class CEntryReader;

class CDbxFolderTree {
public:
    static constexpr DWORD kNodeSize = 636;
    static constexpr int kEntriesPerNode = 51;
    static constexpr int kMaxDepth = 32;

    // count is the header's message count; it is cut to what the file can
    // hold (one 12-byte entry per value).
    CDbxFolderTree(CEntryReader* reader, DWORD root, DWORD count);
    ~CDbxFolderTree();
    CDbxFolderTree(const CDbxFolderTree&) = delete;
    CDbxFolderTree& operator=(const CDbxFolderTree&) = delete;

    // Value n, 0 when n is not below the capacity.
    DWORD GetValue(DWORD n) const;
    DWORD GetCount() const { return m_count; }
    DWORD GetRoot() const { return m_root; }
    // The result of reading the whole tree (1: every value found).
    int GetReadResult() const { return m_result; }

    // Reads the subtree at node into the values from position base on;
    // 1 when it holds exactly expected values.
    int ReadNode(CEntryReader* reader, DWORD parent, DWORD node, ULONGLONG base, ULONGLONG expected,
                 int depth = 0);

private:
    DWORD m_root;
    DWORD m_count;
    DWORD* m_values = nullptr;
    int m_result = 0;
    std::unordered_set<DWORD> m_visited;
};
