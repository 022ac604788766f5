#include "archives/ArchiveEntryList.h"

#include "archives/ArchiveEntry.h"

#include <cstdlib>
#include <new>

CArchiveEntryList::CArchiveEntryList(Deleter deleter) : m_deleter(deleter)
{
    m_head.next = &m_tail;
    m_tail.prev = &m_head;
}

CArchiveEntryList::~CArchiveEntryList() { RemoveAll(); }

void CArchiveEntryList::DeleteEntry(CArchiveEntry* entry) { delete entry; }

bool CArchiveEntryList::Append(CArchiveEntry* entry)
{
    Node* node = new (std::nothrow) Node{entry, &m_tail, m_tail.prev};
    if (!node)
        return false;
    m_tail.prev->next = node;
    m_tail.prev = node;
    ++m_count;
    return true;
}

bool CArchiveEntryList::InsertFront(CArchiveEntry* entry)
{
    Node* node = new (std::nothrow) Node{entry, m_head.next, &m_head};
    if (!node)
        return false;
    m_head.next->prev = node;
    m_head.next = node;
    ++m_count;
    m_cursor = nullptr;
    return true;
}

CArchiveEntryList::Node* CArchiveEntryList::NodeAt(int index)
{
    Node* node = m_head.next;
    int at = 0;
    if (m_count - 1 - index < index) {
        node = m_tail.prev;
        at = m_count - 1;
    }
    if (m_cursor && std::abs(m_cursorIndex - index) < std::abs(at - index)) {
        node = m_cursor;
        at = m_cursorIndex;
    }
    for (; at < index; ++at)
        node = node->next;
    for (; at > index; --at)
        node = node->prev;
    m_cursor = node;
    m_cursorIndex = index;
    return node;
}

CArchiveEntry* CArchiveEntryList::GetAt(int index, int detach)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    Node* node = NodeAt(index);
    CArchiveEntry* value = node->value;
    if (detach)
        node->value = nullptr;
    return value;
}

CArchiveEntry* CArchiveEntryList::RemoveAt(int index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    Node* node = NodeAt(index);
    m_cursor = nullptr;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    CArchiveEntry* value = node->value;
    if (m_deleter && value)
        m_deleter(value);
    delete node;
    --m_count;
    return value;
}

void CArchiveEntryList::RemoveAll()
{
    while (m_count > 0)
        RemoveAt(0);
}
