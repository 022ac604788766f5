/*
 * Serves single bytes and spans from one buffer that is refilled through ReadAt once the read
 * index reaches the filled count; the position is the buffer's base plus that index.
 */
#include "mail/stores/MailboxInput.h"

#include "engine/EntryReader.h"

void CMailboxInput::Start(CEntryReader* reader, ULONGLONG position)
{
    if (reader == m_reader && position >= m_base && position - m_base < m_have) {
        m_at = (size_t)(position - m_base);
        return;
    }
    m_reader = reader;
    m_base = position;
    m_at = 0;
    m_have = 0;
}

bool CMailboxInput::Fill()
{
    if (m_at < m_have)
        return true;
    if (!m_reader)
        return false;
    // Skip must not pass the end of the Span, so m_at equals m_have here and the new base is the
    // current position.
    m_base += m_have;
    m_at = 0;
    m_have = m_reader->ReadAt(m_buffer, m_base, sizeof m_buffer);
    return m_have > 0;
}

bool CMailboxInput::Next(BYTE& out)
{
    if (!Fill())
        return false;
    out = m_buffer[m_at++];
    return true;
}

bool CMailboxInput::Peek(BYTE& out)
{
    if (!Fill())
        return false;
    out = m_buffer[m_at];
    return true;
}

size_t CMailboxInput::Span(const BYTE** data)
{
    if (!Fill())
        return 0;
    *data = m_buffer + m_at;
    return m_have - m_at;
}
