#include "mail/stores/MailboxInput.h"

#include "engine/EntryReader.h"

#include <cstring>

CMailboxInput::CMailboxInput(CEntryReader* reader, ULONGLONG start) : m_reader(reader), m_base(start)
{
}

bool CMailboxInput::Fill()
{
    if (m_at < m_have)
        return true;
    if (m_ended || !m_reader)
        return false;
    m_base += m_have;
    m_at = 0;
    m_have = m_reader->ReadAt(m_buffer, m_base, sizeof m_buffer);
    if (m_have == 0)
        m_ended = true;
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

void CMailboxInput::TakeLine(ULONGLONG limit, ULONGLONG& length, BYTE* head, size_t headSize, size_t& headLength)
{
    length = 0;
    headLength = 0;
    if (head && headSize)
        memset(head, 0, headSize);
    BYTE b = 0;
    while (length <= limit && Next(b)) {
        if (headLength < headSize && head)
            head[headLength++] = b;
        ++length;
        if (b == 0)
            return;
        if (b == '\r') {
            BYTE lf = 0;
            if (Peek(lf) && lf == '\n') {
                Next(lf);
                if (headLength < headSize && head)
                    head[headLength++] = lf;
                ++length;
                return;
            }
        }
    }
}
