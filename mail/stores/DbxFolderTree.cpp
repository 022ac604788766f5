#include "mail/stores/DbxFolderTree.h"

#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "mail/stores/DbxNotices.h"
#include "platform/afx/AfxException.h"

#include <cstring>

namespace {
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}
}

CDbxFolderTree::CDbxFolderTree(CEntryReader* reader, DWORD root, DWORD count) : m_root(root), m_count(count)
{
    if (reader && (ULONGLONG)m_count > reader->GetSize() / 12)
        m_count = (DWORD)(reader->GetSize() / 12);
    if (!m_count)
        return;
    try {
        m_values = (DWORD*)CheckedMalloc((size_t)m_count * sizeof(DWORD));
    } catch (CMemoryException* e) {
        e->Delete();
        DbxNotice("Error allocating memory !");
        m_count = 0;
        return;
    }
    std::memset(m_values, 0, (size_t)m_count * sizeof(DWORD));
    if (reader)
        m_result = ReadNode(reader, 0, root, 0, count);
    m_visited.clear();
}

CDbxFolderTree::~CDbxFolderTree()
{
    MemFree(m_values);
}

DWORD CDbxFolderTree::GetValue(DWORD n) const
{
    return n < m_count && m_values ? m_values[n] : 0;
}

int CDbxFolderTree::ReadNode(CEntryReader* reader, DWORD parent, DWORD node, ULONGLONG base, ULONGLONG expected,
                             int depth)
{
    if (base + expected > m_count) {
        DbxDebugLine("To many values to read !");
        return 0;
    }
    if (depth >= kMaxDepth || !m_visited.insert(node).second)
        return 0;
    BYTE bytes[kNodeSize];
    if (reader->ReadAt(bytes, node, kNodeSize) != kNodeSize)
        return 0;
    if (Le32(bytes) != node) {
        DbxDebugLine("Wrong object marker !");
        return 0;
    }
    if (Le32(bytes + 12) != parent) {
        DbxDebugLine("Wrong parent !");
        return 0;
    }
    int entries = bytes[17];
    if (entries > kEntriesPerNode) {
        DbxNotice("Wrong value for entries !");
        entries = kEntriesPerNode;
    }
    ULONGLONG found = 0;
    if (DWORD child = Le32(bytes + 8)) {
        DWORD childCount = Le32(bytes + 20);
        ReadNode(reader, node, child, base, childCount, depth + 1);
        found += childCount;
    }
    for (int i = 0; i < entries; ++i) {
        const BYTE* entry = bytes + 24 + 12 * i;
        if (DWORD value = Le32(entry)) {
            ++found;
            if (base + found > m_count) {
                DbxDebugLine("To many values !");
                return 0;
            }
            m_values[base + found - 1] = value;
        }
        if (DWORD child = Le32(entry + 4)) {
            DWORD childCount = Le32(entry + 8);
            ReadNode(reader, node, child, base + found, childCount, depth + 1);
            found += childCount;
        }
    }
    if (found != expected) {
        DbxDebugLine("Wrong number of values found!");
        return 0;
    }
    return 1;
}
