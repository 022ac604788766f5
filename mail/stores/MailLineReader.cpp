#include "mail/stores/MailLineReader.h"

#include "engine/EntryReader.h"

#include <cstdlib>
#include <cstring>

CMailLineReader::~CMailLineReader()
{
    FreeText();
}

void CMailLineReader::FreeText()
{
    free(m_text);
    m_text = nullptr;
}

WORD CMailLineReader::MeasureLine(CEntryReader* reader)
{
    if (!reader)
        return 0;
    m_input.Start(reader, reader->GetPosition());
    DWORD count = 0;
    while (count <= kLineBufferSize) {
        BYTE b = 0;
        if (!m_input.Next(b))
            return 0;
        ++count;
        if (b == '\r') {
            BYTE next = 0;
            if (!m_input.Next(next))
                return 0;
            ++count;
            if (next == '\n')
                break;
        }
    }
    return (WORD)count;
}

WORD CMailLineReader::ReadLine(CEntryReader* reader, BYTE* buffer, DWORD length)
{
    if (!reader || !buffer)
        return 0;
    m_input.Start(reader, reader->GetPosition());
    DWORD count = 0;
    bool failed = false;
    while (count <= kLineBufferSize && count <= length) {
        BYTE b = 0;
        if (!m_input.Next(b)) {
            failed = true;
            break;
        }
        if (count < length)
            buffer[count] = b;
        ++count;
        if (b == '\r') {
            BYTE next = 0;
            if (!m_input.Next(next)) {
                failed = true;
                break;
            }
            if (next == '\n') {
                if (count < length)
                    buffer[count] = next;
                break;
            }
            // Counted, its place left zero.
            ++count;
        }
    }
    reader->Seek(m_input.GetPosition());
    return failed ? 0 : (WORD)count;
}

char* CMailLineReader::ReadHeaderBlock(CEntryReader* reader, ULONGLONG offset, DWORD size)
{
    FreeText();
    if (!reader)
        return nullptr;
    m_text = (char*)calloc((size_t)size + 1, 1);
    if (!m_text)
        return nullptr;
    reader->Seek(offset);
    size_t total = 0;
    for (;;) {
        WORD n = MeasureLine(reader);
        if (n >= kLineBufferSize)
            return nullptr;
        if (n == 0)
            break;
        memset(m_line, 0, sizeof m_line);
        ReadLine(reader, m_line, n);
        size_t text = strnlen((const char*)m_line, n);
        if (text == 0)
            break;
        if (total + text >= size)
            break;
        memcpy(m_text + total, m_line, text);
        total += text;
    }
    return m_text;
}

char* CMailLineReader::ReadMessage(CEntryReader* reader, ULONGLONG offset, DWORD length)
{
    FreeText();
    if (!reader)
        return nullptr;
    m_text = (char*)calloc((size_t)length + kMessageSlack, 1);
    if (!m_text)
        return nullptr;
    reader->Seek(offset);
    reader->Read(m_text, length);
    return m_text;
}
