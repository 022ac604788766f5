#include "mail/stores/EudoraMailboxReader.h"

#include "core/CancelPump.h"
#include "engine/EntryReader.h"
#include "mail/stores/MailSignatures.h"

#include <cstdlib>
#include <cstring>

namespace {
// Within one long line the pump runs every this many bytes.
const DWORD kPumpInterval = 65536;

bool IsSeparatorText(const BYTE* line, size_t text)
{
    const char* separator = EudoraSeparatorText();
    const size_t length = strlen(separator);
    return (text >= length && memcmp(line, separator, length) == 0) ||
           (text >= length + 1 && memcmp(line + 1, separator, length) == 0);
}
}

DWORD CEudoraMailboxReader::MeasureLine(CEntryReader* reader, CCancelPump* pump)
{
    if (!reader)
        return 0;
    m_input.Start(reader, reader->GetPosition());
    DWORD count = 0;
    while (count <= kLineLimit) {
        if (pump && count % kPumpInterval == 0)
            pump->PumpAndCheckCancel();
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
    return count;
}

DWORD CEudoraMailboxReader::ReadLine(CEntryReader* reader, BYTE* buffer, DWORD length)
{
    if (!reader || !buffer)
        return 0;
    m_input.Start(reader, reader->GetPosition());
    DWORD count = 0;
    bool failed = false;
    while (count <= kLineLimit && count <= length) {
        BYTE b = 0;
        if (!m_input.Next(b)) {
            failed = true;
            break;
        }
        if (b == 0)
            break;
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
            if (next == 0)
                break;
            ++count;
        }
    }
    reader->Seek(m_input.GetPosition());
    return failed ? 0 : count;
}

DWORD CEudoraMailboxReader::NextMessageLength(CEntryReader* reader, CCancelPump* pump)
{
    if (!reader)
        return 0;
    bool started = false;
    ULONGLONG total = 0;
    ULONGLONG lineStart = reader->GetPosition();
    for (;;) {
        lineStart = reader->GetPosition();
        if (pump)
            pump->PumpAndCheckCancel();
        DWORD n = MeasureLine(reader, pump);
        if (n >= kLineLimit) {
            total = 0;
            break;
        }
        if (n == 0)
            break;
        BYTE* line = (BYTE*)calloc((size_t)n + 1, 1);
        if (!line) {
            total = 0;
            break;
        }
        ReadLine(reader, line, n);
        // The walk goes on behind the measured line, also when a zero byte
        // ended the read early.
        reader->Seek(lineStart + n);
        size_t text = strnlen((const char*)line, n);
        bool separator = IsSeparatorText(line, text);
        free(line);
        if (text == 0)
            break;
        if (separator) {
            if (started)
                break;
            started = true;
        }
        if (!started) {
            total = 0;
            break;
        }
        total += n;
        if (total >= 0xFFFFFFFFull) {
            total = 0xFFFFFFFFull;
            break;
        }
    }
    reader->Seek(lineStart);
    return (DWORD)total;
}

DWORD CEudoraMailboxReader::MeasureMailbox(CEntryReader* reader, int* status, CCancelPump* pump)
{
    if (status)
        *status = 1;
    if (!reader)
        return 0;
    reader->Seek(0);
    ULONGLONG total = 0;
    for (;;) {
        if (pump)
            pump->PumpAndCheckCancel();
        DWORD n = NextMessageLength(reader, pump);
        if (n == 0)
            break;
        total += n;
        if (total >= 0xFFFFFFFFull) {
            total = 0xFFFFFFFFull;
            break;
        }
    }
    reader->Seek(0);
    return (DWORD)total;
}
