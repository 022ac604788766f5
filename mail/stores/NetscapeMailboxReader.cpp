#include "mail/stores/NetscapeMailboxReader.h"

#include "core/CancelPump.h"
#include "engine/EntryReader.h"
#include "mail/stores/MailSignatures.h"
#include "platform/win32/MessageQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CNetscapeMailboxReader::CNetscapeMailboxReader(HWND window) : m_window(window)
{
}

CNetscapeMailboxReader::~CNetscapeMailboxReader()
{
    FreeMessage();
}

void CNetscapeMailboxReader::FreeMessage()
{
    free(m_message);
    m_message = nullptr;
}

WORD CNetscapeMailboxReader::ReadLine(CEntryReader* reader, BYTE* buffer)
{
    if (!reader || !buffer)
        return 0;
    m_input.Start(reader, reader->GetPosition());
    m_zeroEnded = false;
    DWORD count = 0;
    bool failed = false;
    // At most kLineLimit + 2 bytes are stored, within kLineBufferSize.
    while (count <= kLineLimit) {
        // The plain bytes buffered go in one copy; a zero byte, CR or LF
        // is taken on its own below.
        const BYTE* span = nullptr;
        const size_t have = std::min<size_t>(m_input.Span(&span), kLineLimit + 1 - count);
        // The first LF, CR or zero byte ends the plain run.
        size_t plain = have;
        for (int stop : {(int)'\n', (int)'\r', 0})
            if (const void* at = plain ? memchr(span, stop, plain) : nullptr)
                plain = (size_t)((const BYTE*)at - span);
        if (plain) {
            memcpy(buffer + count, span, plain);
            count += (DWORD)plain;
        }
        m_input.Skip(plain);
        if (plain == have && have > 0)
            continue;
        BYTE b = 0;
        if (!m_input.Next(b)) {
            failed = true;
            break;
        }
        if (b == 0) {
            m_zeroEnded = true;
            break;
        }
        buffer[count++] = b;
        // LF alone ends a line too (mailboxes written on Linux).
        if (b == '\n')
            break;
        if (b == '\r') {
            BYTE next = 0;
            if (!m_input.Next(next)) {
                failed = true;
                break;
            }
            if (next == '\n') {
                buffer[count++] = next;
                break;
            }
            if (next == 0) {
                m_zeroEnded = true;
                break;
            }
        }
    }
    reader->Seek(m_input.GetPosition());
    return failed ? 0 : (WORD)count;
}

DWORD CNetscapeMailboxReader::NextMessageLength(CEntryReader* reader)
{
    if (!reader)
        return 0;
    const ULONGLONG start = reader->GetPosition();
    bool started = false;
    bool separatorAhead = false;
    ULONGLONG total = 0;
    // Zeroed once; after each line only the bytes it stored are cleared.
    BYTE line[kLineBufferSize] = {};
    size_t used = 0;
    for (;;) {
        if (m_window) {
            PumpOneMessage(nullptr);
            SendMessage(m_window, kProgressMessage, (WPARAM)(DWORD)(start + total), 0);
        }
        if (m_stop == 1)
            break;
        memset(line, 0, used);
        const ULONGLONG lineStart = reader->GetPosition();
        DWORD n = ReadLine(reader, line);
        used = std::min<size_t>((size_t)n + 2, sizeof line);
        if (n > 0 && IsNetscapeSeparatorLine(line, n)) {
            if (started)
                break;
            started = true;
        } else if (!started && !separatorAhead) {
            // A first line that is no separator belongs to the message when
            // the bytes behind it begin with one.
            BYTE block[kLineBufferSize] = {};
            size_t got = reader->ReadAt(block, reader->GetPosition(), kLineLimit);
            separatorAhead = got > 0 && IsNetscapeSeparatorLine(block, got);
        }
        if (!started && !separatorAhead) {
            total = 0;
            break;
        }
        if (n > kLineLimit) {
            total = 0;
            break;
        }
        if (n == 0)
            break;
        // A zero byte is no mail text: it ends the message (damage, or the
        // zeros behind the end of the data) and is not counted.
        if (m_zeroEnded) {
            total += n;
            break;
        }
        // Every byte the line took, the one dropped behind a lone CR too.
        total += reader->GetPosition() - lineStart;
        if (total >= 0xFFFFFFFFull) {
            total = 0xFFFFFFFFull;
            break;
        }
    }
    reader->Seek(start);
    return (DWORD)total;
}

DWORD CNetscapeMailboxReader::MeasureMailbox(CEntryReader* reader, int* status)
{
    if (status)
        *status = 1;
    if (!reader)
        return 0;
    const ULONGLONG start = reader->GetPosition();
    ULONGLONG sum = 0;
    for (;;) {
        reader->Seek(sum);
        DWORD n = NextMessageLength(reader);
        if (n == 0)
            break;
        sum += n;
        if (sum >= 0xFFFFFFFFull) {
            sum = 0xFFFFFFFFull;
            break;
        }
    }
    reader->Seek(start);
    return (DWORD)sum;
}

BYTE* CNetscapeMailboxReader::ReadMessage(CEntryReader* reader, ULONGLONG offset, DWORD length)
{
    FreeMessage();
    if (!reader)
        return nullptr;
    m_message = (BYTE*)calloc((size_t)length + 512, 1);
    if (!m_message)
        return nullptr;
    reader->Seek(offset);
    reader->Read(m_message, length);
    return m_message;
}
