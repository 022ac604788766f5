#include "archives/ArchiveEntryStream.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveReader.h"

#include <algorithm>
#include <cstring>
#include <new>

CArchiveEntryStream::~CArchiveEntryStream() { Close(); }

bool CArchiveEntryStream::Open(CArchiveEntry* entry, CArchiveReader* reader)
{
    if (!entry || !reader)
        return false;
    m_entry = entry;
    m_reader = reader;
    try {
        m_window.assign(m_windowCapacity, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_position = m_windowStart = m_windowEnd = 0;
    m_windowFill = 0;
    if (!m_reader->OpenEntry(m_entry))
        return false;
    m_serial = m_reader->GetMoveSerial();
    // An empty member has nothing to decode; its reads answer 0.
    if (m_entry->m_size == 0)
        return true;
    if (!Fill(true))
        return m_entry->m_size == 0; // learnt on this read: an empty member
    m_position = 0;
    return true;
}

ULONGLONG CArchiveEntryStream::GetLength() { return m_entry ? m_reader->GetEntrySize(m_entry) : 0; }

void CArchiveEntryStream::Close()
{
    m_entry = nullptr;
    if (m_reader) {
        m_reader->CloseEntry();
        m_reader = nullptr;
    }
    std::vector<BYTE>().swap(m_window);
    m_windowFill = 0;
}

bool CArchiveEntryStream::Restart()
{
    if (!m_reader->OpenEntry(m_entry))
        return false;
    m_serial = m_reader->GetMoveSerial();
    m_windowStart = m_windowEnd = 0;
    m_windowFill = 0;
    return Fill(true);
}

bool CArchiveEntryStream::EnsureReaderPosition()
{
    if (m_reader->GetCurrentEntry() == m_entry && m_reader->GetDelivered() == m_windowEnd &&
        m_reader->GetMoveSerial() == m_serial)
        return true;
    // Someone else read or moved the reader: decode up to our window end again.
    if (!m_reader->OpenEntry(m_entry))
        return false;
    std::vector<BYTE> scratch(65536);
    ULONGLONG skipped = 0;
    while (skipped < m_windowEnd) {
        int want = (int)std::min<ULONGLONG>(scratch.size(), m_windowEnd - skipped);
        int got = m_reader->ReadEntry(scratch.data(), want);
        if (got <= 0)
            return false;
        skipped += (ULONGLONG)got;
    }
    m_serial = m_reader->GetMoveSerial();
    return true;
}

int CArchiveEntryStream::ReadFromReader(BYTE* buffer, int count)
{
    if (!EnsureReaderPosition())
        return -1;
    int got = m_reader->ReadEntry(buffer, count);
    m_serial = m_reader->GetMoveSerial();
    return got;
}

bool CArchiveEntryStream::Fill(bool reset)
{
    int got = ReadFromReader(m_window.data(), (int)m_windowCapacity);
    if (got <= 0)
        return false;
    if (reset)
        m_windowEnd = 0;
    m_windowStart = m_windowEnd;
    m_windowEnd += (ULONGLONG)got;
    m_windowFill = (DWORD)got;
    return true;
}

bool CArchiveEntryStream::FillMore(DWORD keep, DWORD room)
{
    int got = ReadFromReader(m_window.data() + keep, (int)room);
    if (got <= 0)
        return false;
    m_windowFill += (DWORD)got;
    m_windowEnd += (ULONGLONG)got;
    return true;
}

void CArchiveEntryStream::Shift(DWORD from, DWORD count)
{
    memmove(m_window.data(), m_window.data() + from, count);
    m_windowStart += from;
    m_windowFill = count;
}

DWORD CArchiveEntryStream::Read(void* buffer, DWORD count)
{
    if (!m_entry || !m_reader || m_window.empty())
        return 0;
    ULONGLONG size = m_entry->m_size;
    if (m_position >= size)
        return 0;
    ULONGLONG want = std::min<ULONGLONG>(count, size - m_position);
    BYTE* out = (BYTE*)buffer;
    ULONGLONG copied = 0;
    while (copied < want) {
        if (m_position < m_windowStart) {
            if (!Restart())
                break;
            continue;
        }
        if (m_position >= m_windowEnd) {
            if (!Fill(false))
                break;
            continue;
        }
        DWORD at = (DWORD)(m_position - m_windowStart);
        DWORD have = m_windowFill - at;
        if (have < want - copied && m_windowEnd < size && at > 0) {
            // Keep the unread bytes and decode more behind them.
            Shift(at, have);
            if (!FillMore(have, m_windowCapacity - have))
                break;
            continue;
        }
        DWORD take = (DWORD)std::min<ULONGLONG>(have, want - copied);
        if (out)
            memcpy(out + copied, m_window.data() + at, take);
        copied += take;
        m_position += take;
    }
    return out ? (DWORD)copied : 0;
}

ULONGLONG CArchiveEntryStream::Seek(LONGLONG offset, int origin)
{
    if (!m_entry || !m_reader)
        return (ULONGLONG)-1;
    LONGLONG target;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = (LONGLONG)m_position + offset;
    else
        return (ULONGLONG)-1;
    if (target < 0)
        return (ULONGLONG)-1;
    ULONGLONG goal = (ULONGLONG)target;
    if (goal < m_windowStart && !Restart())
        return (ULONGLONG)-1;
    while (goal >= m_windowEnd && m_windowEnd < m_entry->m_size)
        if (!Fill(false))
            break;
    m_position = goal;
    return m_position;
}
