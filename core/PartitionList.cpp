#include "core/PartitionList.h"

#include "platform/win32/Prompt.h"

#include <cstring>
#include <new>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;

void CopyText(char* dest, size_t size, const char* text)
{
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        memcpy(dest, text, n);
    dest[n] = 0;
}
}

void CPartitionEntry::Clear()
{
    m_startSector = 0;
    m_sectorCount = 0;
    m_fsCode = 0;
    m_groupKind = 0;
    memset(m_label, 0, sizeof m_label);
    memset(m_fsName, 0, sizeof m_fsName);
    m_lvNumber = 0;
}

void CPartitionEntry::CopyFrom(const CPartitionEntry& other)
{
    if (&other == this)
        return;
    m_startSector = other.m_startSector;
    m_sectorCount = other.m_sectorCount;
    m_fsCode = other.m_fsCode;
    m_groupKind = other.m_groupKind;
    CopyText(m_label, sizeof m_label, other.m_label);
    CopyText(m_fsName, sizeof m_fsName, other.m_fsName);
    m_lvNumber = other.m_lvNumber;
}

void CPartitionEntry::SetLabel(const char* text)
{
    CopyText(m_label, sizeof m_label, text);
}

void CPartitionEntry::SetFsName(const char* text)
{
    CopyText(m_fsName, sizeof m_fsName, text);
}

void CPartitionList::Free()
{
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CPartitionList::Reset()
{
    Free();
    m_entries = new CPartitionEntry[4];
    m_capacity = 4;
}

bool CPartitionList::Grow()
{
    if (m_count < m_capacity)
        return true;
    CPartitionEntry* grown = new (std::nothrow) CPartitionEntry[(size_t)m_capacity + 4];
    if (!grown) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    for (int i = 0; i < m_capacity; ++i)
        grown[i].CopyFrom(m_entries[i]);
    delete[] m_entries;
    m_entries = grown;
    m_capacity += 4;
    return true;
}

bool CPartitionList::ContainsStart(ULONGLONG start) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].m_startSector == start)
            return true;
    return false;
}

bool CPartitionList::InsertSorted(const CPartitionEntry& entry)
{
    if (ContainsStart(entry.m_startSector))
        return true;
    if (!Grow())
        return false;
    int at = m_count;
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].m_startSector > entry.m_startSector) {
            at = i;
            break;
        }
    }
    for (int i = m_count; i > at; --i)
        m_entries[i].CopyFrom(m_entries[i - 1]);
    m_entries[at].CopyFrom(entry);
    ++m_count;
    return true;
}
