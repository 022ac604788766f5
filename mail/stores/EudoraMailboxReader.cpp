/*
 * Measures a Eudora mailbox by adding up the lengths of its lines. MeasureMailbox calls
 * NextMessageLength until it returns 0, and each call starts where the previous one left the
 * reader. NextMessageLength takes a line in two passes: MeasureLine gives the size for a buffer,
 * then ReadLine fills it so that the text can be tested for the separator. Both line methods
 * restart the shared m_input at the reader's position, so the reader, not m_input, carries the
 * walk from line to line.
 */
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
    // The length tests run before memcmp so that a short line is not compared beyond its text.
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
    DWORD nextPump = 0;
    // Whole runs of buffered bytes up to the next CR are counted at once.
    while (count <= kLineLimit) {
        if (pump && count >= nextPump) {
            pump->PumpAndCheckCancel();
            // The byte behind a CR can carry count one past the mark: at 65537 the next mark
            // becomes 131072. nextPump thus stays above count, so the unsigned nextPump - count
            // below cannot wrap and n is at least 1.
            nextPump = (count / kPumpInterval + 1) * kPumpInterval;
        }
        const BYTE* data = nullptr;
        size_t have = m_input.Span(&data);
        if (have == 0)
            return 0;
        // One byte beyond the limit may be counted, so an endless line leaves the loop with at
        // least 1048577, which NextMessageLength rejects.
        size_t room = (size_t)(kLineLimit - count) + 1;
        if (pump && nextPump - count < room)
            room = nextPump - count;
        size_t n = have < room ? have : room;
        const BYTE* cr = static_cast<const BYTE*>(memchr(data, '\r', n));
        if (!cr) {
            m_input.Skip(n);
            count += (DWORD)n;
            continue;
        }
        size_t upToCr = (size_t)(cr - data) + 1;
        m_input.Skip(upToCr);
        count += (DWORD)upToCr;
        BYTE next = 0;
        // The byte behind a CR is consumed whatever it is, so in CR CR LF the second CR does not
        // start a line end. For "ab" CR LF the count is 3 + 1 = 4.
        if (!m_input.Next(next))
            return 0;
        ++count;
        if (next == '\n')
            break;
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
    const DWORD last = length < kLineLimit ? length : kLineLimit;
    while (count <= last) {
        // A run of buffered bytes up to the next CR or zero byte is copied at once.
        const BYTE* data = nullptr;
        size_t have = m_input.Span(&data);
        if (have == 0) {
            failed = true;
            break;
        }
        size_t room = (size_t)(last - count) + 1;
        size_t n = have < room ? have : room;
        size_t k = 0;
        while (k < n && data[k] != '\r' && data[k] != 0)
            ++k;
        if (count < length) {
            size_t copy = k < length - count ? k : length - count;
            memcpy(buffer + count, data, copy);
        }
        count += (DWORD)k;
        m_input.Skip(k);
        if (k == n)
            continue;
        BYTE b = data[k];
        m_input.Skip(1);
        if (b == 0)
            break;
        if (count < length)
            buffer[count] = b;
        ++count;
        BYTE next = 0;
        if (!m_input.Next(next)) {
            failed = true;
            break;
        }
        if (next == '\n') {
            // With "ab" CR LF and length 4 the LF goes to index 3 and the result is 3, one less
            // than MeasureLine gives.
            if (count < length)
                buffer[count] = next;
            break;
        }
        if (next == 0)
            break;
        ++count;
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
        // The zeroed extra byte ends the text, and a read that stores nothing shows up below as an
        // empty line.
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
        // The 64-bit sum cannot wrap before this test, so an oversized message is reported as the
        // largest DWORD.
        if (total >= 0xFFFFFFFFull) {
            total = 0xFFFFFFFFull;
            break;
        }
    }
    // The next call must see the separator that ended this message as its own first line.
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
