/*
 * Keeps records in one heap array whose slot 0 is never handed out by Add. Grow reserves and
 * counts the next position, and Add then copies the record there, so a position stays valid across
 * growth but a pointer from GetAt does not.
 */
#include "engine/FileRecordArray.h"

#include <new>

CFileRecordArray::CFileRecordArray()
{
    m_records = new (std::nothrow) CFileRecord[GROW_STEP];
    m_capacity = m_records ? GROW_STEP : 0;
}

CFileRecordArray::~CFileRecordArray()
{
    RemoveAll();
}

void CFileRecordArray::RemoveAll()
{
    delete[] m_records;
    m_records = nullptr;
    m_count = 0;
    m_capacity = 0;
}

int CFileRecordArray::Grow()
{
    // The last usable position is capacity - 1: a count of 29 in 30 slots grows to 60. After
    // RemoveAll, 0 >= -1 holds, so the array is allocated afresh.
    if (m_count >= m_capacity - 1) {
        int capacity = m_capacity + GROW_STEP;
        CFileRecord* grown = new (std::nothrow) CFileRecord[capacity];
        if (!grown)
            return 0;
        for (int i = 0; i <= m_count && i < m_capacity; ++i)
            grown[i] = m_records[i];
        delete[] m_records;
        m_records = grown;
        m_capacity = capacity;
    }
    return ++m_count;
}

int CFileRecordArray::Add(const CFileRecord& record)
{
    if (!Grow())
        return 0;
    m_records[m_count] = record;
    return m_count;
}

CFileRecord* CFileRecordArray::GetAt(int position)
{
    return position >= 0 && position < m_capacity && m_records ? &m_records[position] : nullptr;
}

const CFileRecord* CFileRecordArray::GetAt(int position) const
{
    return position >= 0 && position < m_capacity && m_records ? &m_records[position] : nullptr;
}
